#pragma once
// The independent readers of the image formats, for tests of what we write:
// tiffinfo for TIFF and BigTIFF, xmllint for QXML, ImageMagick for JPEG, PNG
// and BMP. Tests skip the check when a tool is not installed.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ArrayDefs.h"
#include "core/FormatDefs.h"
#include "support/ImageTools.h"

inline bool HaveIndependentReaders() { return HaveImageMagick() && HaveTool("tiffinfo") && HaveTool("xmllint"); }

// The format's own reader accepts File; ImageMagick also sees Image's size
// and, for images of at most 8 bits a sample, its pixels (through Table):
// exactly, or above 25 dB for JPEG.
inline void CheckWithIndependentReader(TFormatId FId, const std::string& File, const TArray& Image,
                                       const TArray& Table) {
    switch (FId) {
        case ffTiff:
        case ffBigTiff: {
            const TToolRun info = RunTool("tiffinfo -D " + ShellWord(File));
            EXPECT_EQ(info.Status, 0) << info.Output;
            EXPECT_EQ(info.Output.find("rror"), std::string::npos) << info.Output;
            break;
        }
        case ffXml: {
            const TToolRun lint = RunTool("xmllint --noout " + ShellWord(File));
            EXPECT_EQ(lint.Status, 0) << lint.Output;
            break;
        }
        default: {
            EXPECT_EQ(MagickIdentify(File, "%w %h"),
                      std::to_string(Image.XSize()) + " " + std::to_string(Image.YSize()));
            const TDataType type = Image.DataType();
            if (type != dtUInt1 && type != dtUInt8 && type != dtColor8) break;
            const std::vector<std::uint8_t> theirs = MagickRgb(File), ours = ArrayRgb(Image, Table);
            if (FId == ffJpeg)
                EXPECT_GT(Psnr(theirs, ours), 25);
            else
                EXPECT_EQ(theirs, ours);
        }
    }
}
