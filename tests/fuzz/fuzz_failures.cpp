// The failure classifiers on any output: an emulator's lines with any way its run ended,
// and an install's output with any exit status. They must never crash or overflow, and a
// failure they find always has a sentence that ends with a full stop.

#include "apps/InstallFailure.h"
#include "phones/EmulatorFailure.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2)
        return 0;
    // The first two bytes choose how the run ended; the rest is its output.
    const uint8_t how = data[0];
    const int code = int(int8_t(data[1]));
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2));

    EmulatorEnd end;
    if (how & 1)
        end.exitStatus = code;
    else
        end.signal = code & 0x3f;
    end.stopRequested = how & 2;
    end.reachedRunning = how & 4;
    const EmulatorFailure failure = EmulatorFailure::classify(text.split(QLatin1Char('\n')), end);
    if (failure.isFailure()) {
        const QString sentence = failure.sentence((how & 8) ? QString() : QStringLiteral("Pixel_7"));
        if (sentence.isEmpty() || !sentence.endsWith(QLatin1Char('.')))
            std::abort();
    }
    if (failure.port && (*failure.port <= 0 || *failure.port > 65535))
        std::abort();
    if ((failure.freeBytes && *failure.freeBytes < 0) || (failure.neededBytes && *failure.neededBytes < 0))
        std::abort();

    if (const auto install = InstallFailure::fromOutput(text, code)) {
        const QString sentence = install->sentence(QStringLiteral("app.apk"));
        if (sentence.isEmpty() || !sentence.endsWith(QLatin1Char('.')))
            std::abort();
    }
    return 0;
}
