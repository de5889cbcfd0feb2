#pragma once
// Hand-over from background threads to the main thread, and an awaitable that resumes
// its coroutine on the main thread once a value has been delivered there.

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#if defined(__SANITIZE_THREAD__)
#define VELMORA_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VELMORA_TSAN 1
#endif
#endif
#if defined(VELMORA_TSAN)
extern "C" void __tsan_acquire(void *addr);
extern "C" void __tsan_release(void *addr);
#endif

namespace MainThread {

#if defined(VELMORA_TSAN)
// Qt's event queue orders what a thread did before posting before what the main thread
// does with the post, but Qt is not built with ThreadSanitizer, so that order is told to
// it here; everything else stays checked.
inline char g_handOff;
#endif

// Runs fn on the main thread's event loop, later. Safe to call from any thread.
// Once the application object is gone (a child ending during shut-down), nothing runs.
inline void post(std::function<void()> fn) {
    if (QCoreApplication *app = QCoreApplication::instance()) {
#if defined(VELMORA_TSAN)
        __tsan_release(&g_handOff);
        QMetaObject::invokeMethod(
            app,
            [fn = std::move(fn)] {
                __tsan_acquire(&g_handOff);
                fn();
            },
            Qt::QueuedConnection);
#else
        QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
#endif
    }
}

// One value produced anywhere and awaited on the main thread.
template <typename T>
class Slot {
public:
    // Delivers the value; the waiting coroutine resumes on the main thread.
    void deliverFromAnyThread(T value) {
        auto state = m_state;
        post([state, v = std::move(value)]() mutable { state->set(std::move(v)); });
    }
    // Delivers at once; only on the main thread.
    void deliverNow(T value) { m_state->set(std::move(value)); }

    auto operator co_await() {
        struct Awaiter {
            std::shared_ptr<typename Slot::State> state;
            bool await_ready() const { return state->value.has_value(); }
            bool await_suspend(std::coroutine_handle<> h) {
                if (state->value)
                    return false;
                state->waiter = h;
                return true;
            }
            T await_resume() { return std::move(*state->value); }
        };
        return Awaiter{m_state};
    }

private:
    struct State {
        std::optional<T> value;
        std::coroutine_handle<> waiter;
        void set(T v) {
            value = std::move(v);
            if (auto h = std::exchange(waiter, {}))
                h.resume();
        }
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace MainThread
