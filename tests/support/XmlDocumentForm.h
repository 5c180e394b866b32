#pragma once
// Well-formed XML documents of every structure the tree reader meets, for the
// differential test and fuzz target that compare our tree with libxml2's:
// CDATA sections, comments and instructions inside texts, between elements
// and before and after the root, character and entity references, both
// quotes, line ends CR LF, LF and CR, empty-element tags, a document type
// without declarations, long attributes and texts, and deep nesting.
//
// What it leaves out, and why:
// - entity declarations in a document type: the reader expands only the
//   predefined entities, by design, so that no document can make it expand
//   or fetch anything; such documents go to the recovery;
// - namespace prefixes and "xmlns" attributes: libxml2's tree keeps
//   namespace declarations apart from the attributes, so their order could
//   not be compared (the reader reads them as attributes, in order);
// - mixed content compared piece by piece: the tree holds one text per
//   element, so the pieces between its children are compared joined, with a
//   blank piece before the first child, or after any child, taken as layout;
// - encodings other than UTF-8: a text declared in another encoding is read
//   through libxml2's conversion all the same, but the generator's bytes are
//   UTF-8 only.
//
// Depth past MaxXmlDepth is compared as the reader reads it: the elements
// below the limit are left out and listed (XmlDifferentialTest).

#include <cstdint>
#include <random>
#include <string>

namespace XmlDocumentForm {

struct TLimits {
    int Depth = 6;                      // the deepest nesting of the random trees
    std::size_t Children = 4;           // at most per element
    std::size_t AttributeBytes = 64;    // a value's length, at most
    std::size_t TextBytes = 64;         // a text piece's length, at most
};

class TGenerator {
public:
    TGenerator(std::uint64_t seed, TLimits limits) : FRandom(seed), FLimits(limits) {}

    std::string Document() {
        std::string out;
        if (Chance(2)) out += "\xEF\xBB\xBF";
        if (Chance(2)) out += Chance(2) ? "<?xml version=\"1.0\"?>" : "<?xml version='1.0' encoding='UTF-8'?>";
        Misc(out);
        if (Chance(4)) out += "<!DOCTYPE r>";
        Misc(out);
        Element(out, 1);
        Misc(out);
        return out;
    }

    // A chain of `depth` elements with a text at its bottom.
    static std::string Chain(int depth, const std::string& text) {
        std::string out;
        for (int i = 0; i < depth; ++i) out += "<d>";
        out += text;
        for (int i = 0; i < depth; ++i) out += "</d>";
        return out;
    }

private:
    bool Chance(int oneIn) { return Pick(static_cast<std::size_t>(oneIn)) == 0; }
    std::size_t Pick(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(FRandom() % n); }

    // blanks, comments and instructions, as may stand outside the root
    void Misc(std::string& out) {
        for (std::size_t n = Pick(3); n > 0; --n) {
            switch (Pick(4)) {
            case 0: out += Blanks(); break;
            case 1: out += "<!--" + CommentText() + "-->"; break;
            case 2: out += "<?" + Name(false) + " " + CommentText() + "?>"; break;
            default: out += "\r\n"; break;
            }
        }
    }

    std::string Blanks() {
        static const char* const kBlanks[] = {" ", "\t", "\n", "\r\n", "\r", "  "};
        std::string out;
        for (std::size_t n = 1 + Pick(3); n > 0; --n) out += kBlanks[Pick(6)];
        return out;
    }

    std::string Name(bool prefixFree = true) {
        static const char* const kFirst[] = {"a", "Z", "_", "\xC3\xA9", "\xCE\xBC", "\xE4\xB8\xAD", "\xF0\x90\x80\x80"};
        static const char* const kNext[] = {"b", "9", "-", ".", "_", "\xC2\xB7", "\xCC\x81", "\xC3\xA9"};
        std::string name = kFirst[Pick(7)];
        for (std::size_t n = Pick(6); n > 0; --n) name += kNext[Pick(8)];
        // "xml..." names are reserved, and instructions may not be named so
        if (!prefixFree || name.size() < 3) name += "n";
        return name;
    }

    // Characters of a text or value: ASCII, multi-byte, and characters the
    // markup needs escaped; `quote` the value's quote, which must be escaped.
    std::string Chars(std::size_t limit, char quote) {
        static const char* const kPieces[] = {"x", " ", "7", "\xC2\xB5", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "&amp;", "&lt;",
                                              "&gt;", "&quot;", "&apos;", "&#10;", "&#13;", "&#9;", "&#32;", "&#x1F600;",
                                              "&#181;", ">", "'", "\"", "]]", "\t", "\n", "\r\n", "\r"};
        std::string out;
        const std::size_t length = Pick(limit + 1);
        while (out.size() < length) {
            std::string piece = kPieces[Pick(25)];
            if (piece.size() == 1 && piece[0] == quote) piece = quote == '"' ? "&quot;" : "&apos;";
            // In a text, a blank written as a reference is the text's own,
            // never layout; a conforming parser cannot tell it from a blank
            // written as it is, so it comes with a character that is no blank.
            if (quote == 0 && piece.size() > 2 && piece[1] == '#' && piece.size() <= 5 && piece != "&#181;") piece += "x";
            if (piece == "]]") piece = "]]x";  // "]]>" may not stand in a text
            out += piece;
        }
        return out;
    }

    std::string CommentText() {
        std::string out = Chars(12, 0);
        // a comment may not hold "--" nor end in "-", an instruction not "?>"
        for (char& c : out)
            if (c == '-' || c == '?' || c == '&' || c == '<' || c == '>') c = '.';
        return out;
    }

    std::string CData() {
        std::string out = Chars(FLimits.TextBytes, 0) + "<&>]";
        for (std::size_t at = out.find("]]>"); at != std::string::npos; at = out.find("]]>")) out[at] = '.';
        return "<![CDATA[" + out + "]]>";
    }

    // A piece of content: text, references, CDATA, a comment, an instruction.
    std::string Piece() {
        switch (Pick(6)) {
        case 0: return CData();
        case 1: return "<!--" + CommentText() + "-->";
        case 2: return "<?" + Name(false) + " " + CommentText() + "?>";
        case 3: return Blanks();
        default: return Chars(FLimits.TextBytes, 0);
        }
    }

    void Element(std::string& out, int depth) {
        const std::string name = Name();
        out += "<" + name;
        std::vector<std::string> names;
        for (std::size_t n = Pick(4); n > 0; --n) {
            std::string attr = Name();
            bool taken = false;
            for (const std::string& other : names) taken = taken || other == attr;
            if (taken) continue;
            names.push_back(attr);
            const char quote = Chance(2) ? '"' : '\'';
            out += Blanks() + attr + (Chance(3) ? " = " : "=") + quote + Chars(FLimits.AttributeBytes, quote) + quote;
        }
        if (Chance(3)) out += Blanks();
        if (Chance(4)) {
            out += "/>";
            return;
        }
        out += ">";
        const std::size_t children = depth < FLimits.Depth ? Pick(FLimits.Children + 1) : 0;
        for (std::size_t i = 0; i <= children; ++i) {
            for (std::size_t n = Pick(3); n > 0; --n) out += Piece();
            if (i < children) Element(out, depth + 1);
        }
        out += "</" + name + (Chance(3) ? Blanks() : "") + ">";
    }

    std::mt19937_64 FRandom;
    TLimits FLimits;
};

}  // namespace XmlDocumentForm
