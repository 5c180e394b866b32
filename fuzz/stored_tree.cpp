// The stored-tree reader on trees another program wrote, made from arbitrary
// bytes: names and texts of any bytes in the raw text form. Beyond not
// crashing: every valid name and text is read exactly, every other one is
// listed as changed and kept as an XML name or text, and what is written
// again reads back the same with nothing more changed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>

#include "core/Streams.h"
#include "core/XmlParser.h"
#include "core/XmlUtils.h"
#include "support/StoredTreeForm.h"

namespace {

using namespace StoredText;

// Reads the tree from the bytes: each node is a step (down, beside, up), a
// name and a text, each with its length in front.
class TTreeInput {
public:
    TTreeInput(const std::uint8_t* data, std::size_t size) : FData(data), FSize(size) {}
    bool More() const { return FAt < FSize; }
    std::uint8_t Byte() { return FAt < FSize ? FData[FAt++] : 0; }
    std::string Bytes() {
        std::size_t n = Byte() % 24;
        std::string s;
        while (n-- > 0 && FAt < FSize) s += static_cast<char>(FData[FAt++]);
        return s;
    }

private:
    const std::uint8_t* FData;
    std::size_t FSize;
    std::size_t FAt = 0;
};

TTreeNode Build(TTreeInput& in) {
    TTreeNode root;
    root.Name = "database";
    std::vector<TTreeNode*> path{&root};
    int nodes = 0;
    while (in.More() && nodes < 40) {
        const std::uint8_t step = in.Byte() % 3;
        std::string name = in.Bytes();
        std::string text = in.Bytes();
        // texts keep no line breaks in the text form
        std::string kept;
        for (char c : text)
            if (c != '\r' && c != '\n') kept += c;
        if (!WritableName(name)) continue;
        if (step == 2 && path.size() > 1) path.pop_back();
        TTreeNode* parent = path.back();
        if (step == 0 && !parent->Children.empty() && path.size() < 8) {
            parent = &parent->Children.back();
            path.push_back(parent);
        }
        TTreeNode node;
        node.Name = name;
        node.Text = kept;
        parent->Children.push_back(std::move(node));
        ++nodes;
    }
    return root;
}

// Blank texts of elements with children are layout: the generator gives none.
void NoBlankParents(TTreeNode& n) {
    if (!n.Children.empty() && !n.Text.empty() && n.Text.find_first_not_of(" \t") == std::string::npos) n.Text = "t";
    for (TTreeNode& c : n.Children) NoBlankParents(c);
}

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
    std::fprintf(stderr, "%s\nin: %s\n", what.c_str(), raw.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TTreeInput in(data, size);
    TTreeNode tree = Build(in);
    NoBlankParents(tree);
    const std::string raw = RawXml(tree);
    TXmlForeignNames changed;
    PXmlNode first = Read(raw, changed);
    if (!first) Fault("the tree was lost", raw);
    std::int64_t invalid = 0;
    const std::string fault = CheckReadTree(tree, first, changed, invalid);
    if (!fault.empty()) Fault(fault, raw);
    if (changed.Empty() != (invalid == 0)) Fault("a change listed that was none, or none listed", raw);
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
