// Files whose names are not valid UTF-8 (written by another program, copied
// from an old disk): dropped on the main window they open under their own
// bytes; the recent list, kept as text in the settings, does not list them
// (it would list a name that opens no file). A valid name beside them opens
// and is listed.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QUrl>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "MainFormOnDriver.h"
#include "app/RecentList.h"
#include "core/AgentInterfaces.h"
#include "core/ServerInterfaces.h"
#include "platform/widgets/DesktopDialogs.h"

#ifdef SIMDRIVER_LIBRARY

namespace foreignfilenamestest {
namespace {

class ForeignFileNamesTest : public apptest::MainFormOnDriver {
protected:
    ForeignFileNamesTest() : MainFormOnDriver("camera0.width = 64\ncamera0.height = 48\n") {}

    // A picture under the name Name, whatever its bytes: written under a
    // plain name, then renamed by the system's call, which takes bytes.
    std::string WritePicture(const std::string& Name) {
        const std::string plain = Files.Path() + "/plain.png";
        QImage image(24, 16, QImage::Format_Grayscale8);
        image.fill(90);
        EXPECT_TRUE(image.save(QString::fromStdString(plain), "PNG"));
        const std::string path = Files.Path() + "/" + Name;
        EXPECT_EQ(std::rename(plain.c_str(), path.c_str()), 0);
        return path;
    }
    // The address a file manager puts in a drop: the name's bytes
    // percent-encoded, whatever they are.
    static QUrl AddressOf(const std::string& Path) {
        return QUrl::fromEncoded("file://" + QByteArray::fromStdString(Path).toPercentEncoding("/"));
    }
    void Drop(const std::vector<QUrl>& Urls) {
        QMimeData data;
        data.setUrls(QList<QUrl>(Urls.begin(), Urls.end()));
        Form->SetAcceptFileDrop(true);
        QDragEnterEvent enter(QPoint(300, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Form.get(), &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(300, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Form.get(), &drop);
        QCoreApplication::processEvents();
    }
};

TEST_F(ForeignFileNamesTest, ADroppedFileOpensUnderItsOwnBytesAndOnlyTextNamesAreListed) {
    struct TCase {
        const char* Name;
        std::string File;
        bool Listed;  // in the recent list
    };
    const std::vector<TCase> cases = {
        {"a Latin-1 letter", "lat\xE9in.png", false},
        {"the byte FF", "\xFF.png", false},
        {"a cut sequence", "a\xC3(b.png", false},
        {"a lone continuation byte", "\x80\x80.png", false},
        {"valid UTF-8 beside them", "caf\xC3\xA9 au lait.png", true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string path = WritePicture(c.File);
        const NativeInt before = Server->Agents()->Count();
        QMimeData data;
        data.setUrls({AddressOf(path)});
        EXPECT_EQ(DroppedLocalFiles(data), std::vector<std::string>{path});
        Drop({AddressOf(path)});
        for (const auto& m : Shown.Messages) ADD_FAILURE() << m;
        Shown.Messages.clear();
        ASSERT_EQ(Server->Agents()->Count(), before + 1);
        EXPECT_EQ(Server->Agents()->GetAgents(before)->LongName(), path) << "its own bytes";
        TRecentList* recent = Form->RecentHelper();
        ASSERT_NE(recent, nullptr);
        EXPECT_EQ(recent->FindRecentItem(path) >= 0, c.Listed);
        for (const TRecentEntry& e : recent->Entries())  // each names the file that opened
            EXPECT_TRUE(std::filesystem::exists(e.LongName)) << e.LongName;
    }
}

}  // namespace
}  // namespace foreignfilenamestest

#endif
