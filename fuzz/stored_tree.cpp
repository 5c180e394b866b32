// The stored-tree reader on trees another program wrote, made from arbitrary
// bytes: names, attributes and texts of any bytes and in structures XML does
// not allow, with references, in the raw text form (what the maker leaves
// out, and why, is said in support/StoredTreeForm.h). Beyond not crashing:
// every valid name, attribute and text is read exactly, every other one is
// listed as changed and kept in a form XML allows, and what is written again
// reads back the same with nothing more changed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>

#include "core/Streams.h"
#include "core/XmlParser.h"
#include "core/XmlScan.h"
#include "core/XmlUtils.h"
#include "support/StoredTreeForm.h"

namespace {

using namespace StoredText;

// The fuzz bytes as the tree maker's source of choices: each choice and
// each run of bytes (its length in front) is taken from them in turn.
class TTreeInput {
public:
    TTreeInput(const std::uint8_t* data, std::size_t size) : FData(data), FSize(size) {}
    bool More() const { return FAt < FSize; }
    std::uint32_t Below(std::uint32_t n) { return n ? Byte() % n : 0; }
    std::string Bytes(std::size_t max) {
        std::size_t n = Byte() % (max + 1);
        std::string s;
        while (n-- > 0 && FAt < FSize) s += static_cast<char>(FData[FAt++]);
        return s;
    }

private:
    std::uint8_t Byte() { return FAt < FSize ? FData[FAt++] : 0; }
    const std::uint8_t* FData;
    std::size_t FSize;
    std::size_t FAt = 0;
};

PXmlNode Read(const std::string& text, TXmlForeignNames& changed) {
    TBufferStream stream;
    stream.WriteText(std::string_view(text));
    stream.TrimMemory(0);
    stream.SetPosition(0);
    PXmlNode root = XmlReadFromStream(stream, stream.Size(), &changed);
    stream.FreeMemory();
    return root;
}

[[noreturn]] void Fault(const std::string& what, const std::string& raw) {
    std::fprintf(stderr, "%s\nin: ", what.c_str());
    std::fwrite(raw.data(), 1, raw.size(), stderr);
    std::fprintf(stderr, "\n");
    std::abort();
}

// Whether the text is well-formed XML, which reads as XML reads it.
bool WellFormed(const std::string& raw) {
    struct TNone final : TXmlScanEvents {
        void StartElement(std::string_view, const std::vector<TXmlAttr>&, std::string_view, bool) override {}
        void EndElement(std::string_view, bool) override {}
    } none;
    return XmlScanWellFormed(raw.data(), raw.size(), none, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TTreeInput in(data, size);
    const TTreeNode tree = TTreeMaker<TTreeInput>(in).Tree(40, 7);
    const std::string raw = RawXml(tree);
    TXmlForeignNames changed;
    PXmlNode first = Read(raw, changed);
    if (!first) Fault("the tree was lost", raw);
    std::int64_t invalid = 0;
    // a raw form that is well-formed XML may be another tree's (see
    // support/StoredTreeForm.h): it is only read and written again
    const bool other = WellFormed(raw);
    const std::string fault = other ? std::string() : CheckReadTree(tree, first, changed, invalid);
    if (!fault.empty()) Fault(fault, raw);
    if (!other && changed.Empty() != (invalid == 0)) Fault("a change listed that was none, or none listed", raw);
    const std::string written = XmlWriteToString(first, true);
    TXmlForeignNames again;
    PXmlNode second = Read(written, again);
    if (!again.Empty()) Fault("a tree written was read with changes", written);
    const std::string difference = CompareTrees(first, second);
    if (!difference.empty()) Fault(difference, written);
    XmlFreeNode(first);
    XmlFreeNode(second);
    return 0;
}
