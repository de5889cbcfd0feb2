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

namespace MainThread {

// Runs fn on the main thread's event loop, later. Safe to call from any thread.
// Once the application object is gone (a child ending during shut-down), nothing runs.
inline void post(std::function<void()> fn) {
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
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
