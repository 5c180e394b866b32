// A process on the desktop's clipboard for the two-process clipboard test:
// either this program (its clipboard service over the desktop clipboard) or
// any other program (plain Qt). Roles:
//   offer-program            copies the test image and serves it until killed
//   paste-program <file>     waits for an image, pastes it, saves it as TIFF
//   offer-other <type> <file>  offers the file's bytes as <type> until killed
//   read-other <type> <file>   waits for <type>, saves its bytes
// A role that offers prints "ready" once the clipboard holds its data. Every
// wait ends after 60 seconds with exit status 2.
#include <QByteArray>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QThread>
#include <cstdio>
#include <cstring>
#include <functional>

#include "core/Streams.h"
#include "documents/Clipboard.h"
#include "files/FormatUtils.h"
#include "platform/widgets/DesktopClipboard.h"

namespace {

// The image both sides know: 23 × 17 16-bit values.
TArray TestImage() {
    TArray a = TArray::Create(dtUInt16, 1, 23, 17);
    auto* p = a.DataAs<std::uint16_t>();
    for (std::int64_t i = 0; i < a.PixelCount(); ++i) p[i] = std::uint16_t(i * 181 + 7);
    return a;
}

bool WaitFor(const std::function<bool()>& Done) {
    QElapsedTimer timer;
    timer.start();
    while (!Done()) {
        if (timer.elapsed() > 60000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    return true;
}

void Ready() {
    std::puts("ready");
    std::fflush(stdout);
}

bool SaveBytes(const char* File, const QByteArray& Bytes) {
    QFile f(QString::fromLocal8Bit(File));
    return f.open(QIODevice::WriteOnly) && f.write(Bytes) == Bytes.size();
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const std::string role = argc > 1 ? argv[1] : "";
    QClipboard* board = QGuiApplication::clipboard();

    if (role == "offer-program" || role == "paste-program") {
        TDesktopClipboardInstall desktop;
        TClipboard service;
        if (role == "offer-program") {
            TArray image = TestImage();
            service.CopyImage(image, TArray::Null(), nullptr);
            image.FreeData();
            if (!WaitFor([&] { return board->ownsClipboard(); })) return 2;
            Ready();
            return app.exec();
        }
        if (argc < 3 || !WaitFor([&] { return service.HasImageFormat(); })) return 2;
        TArray image, colors;
        try {
            service.PasteImage(image, colors);
        } catch (const Exception& e) {
            std::fprintf(stderr, "paste failed: %s\n", e.Message().c_str());
            return 3;
        }
        if (image.IsNull()) return 3;
        TBufferStream stream;
        std::unique_ptr<TWriteImage> writer = CreateImageWriter(ffTiff, &stream);
        writer->SetImage(image);
        writer->WriteAll();
        stream.TrimMemory(0);
        const bool saved = SaveBytes(argv[2], QByteArray(static_cast<const char*>(stream.Memory()), qsizetype(stream.Size())));
        stream.FreeMemory();
        image.FreeData();
        colors.FreeData();
        return saved ? 0 : 4;
    }
    if (role == "offer-other" && argc > 3) {
        QFile f(QString::fromLocal8Bit(argv[3]));
        if (!f.open(QIODevice::ReadOnly)) return 4;
        auto* data = new QMimeData;
        data->setData(QString::fromLocal8Bit(argv[2]), f.readAll());
        board->setMimeData(data);
        if (!WaitFor([&] { return board->ownsClipboard(); })) return 2;
        Ready();
        return app.exec();
    }
    if (role == "read-other" && argc > 3) {
        const QString type = QString::fromLocal8Bit(argv[2]);
        QByteArray bytes;
        if (!WaitFor([&] {
                const QMimeData* data = board->mimeData();
                if (data && data->hasFormat(type)) bytes = data->data(type);
                return !bytes.isEmpty();
            }))
            return 2;
        return SaveBytes(argv[3], bytes) ? 0 : 4;
    }
    std::fprintf(stderr, "usage: clipboard_peer offer-program | paste-program FILE | offer-other TYPE FILE | read-other TYPE FILE\n");
    return 1;
}
