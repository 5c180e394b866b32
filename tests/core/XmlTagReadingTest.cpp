// The scanner's tag reading against a plain reference: for every "<" of a
// document, in each state the reading depends on (before the root, inside
// it, after it; a start tag or an end tag read as one), the scanner must
// choose the same reading as trying every ">" and every name in turn and
// asking for each whether its end tag comes. The scanner skips the names and
// ">" that cannot change the choice; whatever it skips must change nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/XmlParser.h"

namespace {

bool XmlTagReadingIsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool XmlTagReadingUnquotedValue(const char* p, const char* end) {
    for (; p < end; ++p) {
        if (*p != '=') continue;
        const char* v = p + 1;
        while (v < end && XmlTagReadingIsSpace(*v)) ++v;
        if (v < end && *v != '"' && *v != '\'') return true;
    }
    return false;
}

bool XmlTagReadingQuotesClosed(const char* p, const char* end) {
    for (; p < end; ++p) {
        if (*p != '=') continue;
        const char* v = p + 1;
        while (v < end && XmlTagReadingIsSpace(*v)) ++v;
        if (v >= end || (*v != '"' && *v != '\'')) continue;
        const char* close = static_cast<const char*>(std::memchr(v + 1, *v, static_cast<std::size_t>(end - v - 1)));
        if (!close) return false;
        p = close;
    }
    return true;
}

}  // namespace

struct TXmlParserProbe {
    using TReading = TXmlParser::TTagReading;

    static TReading Read(const TXmlParser& x, const char* tag, bool ended) { return x.ReadTag(tag, ended); }

    static void SetState(TXmlParser& x, bool rootDone, bool inside) {
        x.FRootDone = rootDone;
        x.FOpen.clear();
        if (inside) x.FOpen.push_back("r");
    }

    static bool WellFormed(const TXmlParser& x) { return x.WellFormed(); }

    // The names a tag is counted under, from the bytes after "<" to its
    // first ">": an empty element's tag ("/" before its ">", not its first
    // byte) all its bytes without the blanks at the end; another its first
    // word, up to a blank or "/" (for a name that begins with a blank, "!",
    // "?" or "/", "</x>" beginning an element "/x": its blanks, then up to
    // the next blank), up to the ends of the next words (three names in all
    // at most), and all its bytes without the blanks at the end.
    static std::vector<std::string> TagNames(const char* p, const char* gt) {
        const char* last = gt;
        while (last > p && XmlTagReadingIsSpace(last[-1])) --last;
        std::vector<std::string> names;
        auto add = [&](const char* end) {
            const std::string name(p, end);
            if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
        };
        if (gt - p > 1 && gt[-1] == '/') {
            add(last);
            return names;
        }
        const bool other = XmlTagReadingIsSpace(*p) || *p == '!' || *p == '?' || *p == '/';
        const char* k = p;
        while (k < gt && XmlTagReadingIsSpace(*k)) ++k;
        while (k < gt && !XmlTagReadingIsSpace(*k) && (other || *k != '/')) ++k;
        add(k);
        for (; k < gt && names.size() < 3; ++k)
            if (XmlTagReadingIsSpace(*k) && k > p && !XmlTagReadingIsSpace(k[-1])) add(k);
        add(last);
        return names;
    }

    // Two names of one end tag ("</a><b>"): the shorter's where what the
    // longer holds beyond it is ">", blanks and a "<" that ">" does not
    // follow at once, and either the document is well-formed or the element
    // that tag begins is ended, for one of the names it may hold: after the
    // shared end tag, end tags of that name at least as many as its start
    // tags and the open elements whose end tags have that name. Counted on
    // the bytes, every "<" in turn.
    static bool ShorterEnds(const TXmlParser& x, std::string_view one, std::string_view other, const char* endTag) {
        const std::string_view rest = one.size() > other.size() ? one.substr(other.size()) : other.substr(one.size());
        std::size_t i = 1;
        while (i < rest.size() && XmlTagReadingIsSpace(rest[i])) ++i;
        if (rest.substr(0, 1) != ">" || i >= rest.size() || rest[i] != '<') return false;
        ++i;
        if (i >= rest.size() || rest[i] == '>') return false;
        if (x.WellFormed()) return true;
        // the tag up to its first ">" (the end tag's own where the rest holds
        // none), for each name it may hold
        const std::size_t gt = rest.find('>', i);
        const std::string_view tag = rest.substr(i, gt == std::string_view::npos ? gt : gt - i);
        for (const std::string& child : TagNames(tag.data(), tag.data() + tag.size()))
            if (Ended(x, child, endTag)) return true;
        return false;
    }

    // Whether the element `child` is ended after the end tag.
    static bool Ended(const TXmlParser& x, const std::string& child, const char* endTag) {
        // an end tag: "</", its name up to the first ">" without the blanks
        // before it; a start tag: every "<" whose ">" is within its limit,
        // under the names TagNames gives
        long starts = 0, ends = 0;
        for (const char* p = endTag + 1; p < x.FEnd; ++p) {
            if (*p != '<' || p + 1 >= x.FEnd) continue;
            const char* gt = static_cast<const char*>(std::memchr(p + 1, '>', static_cast<std::size_t>(x.FEnd - p - 1)));
            if (!gt) break;
            if (p[1] == '/') {
                const char* last = gt;
                while (last > p + 2 && XmlTagReadingIsSpace(last[-1])) --last;
                ends += std::string(p + 2, last) == child;
            }
            // a tag whose ">" is beyond its limit is read as no start tag
            if (gt >= x.TagLimit(p)) continue;
            const std::vector<std::string> names = TagNames(p + 1, gt);
            starts += std::find(names.begin(), names.end(), child) != names.end();
        }
        for (std::string_view open : x.FOpen) {
            std::string key(open.substr(0, open.find('>')));
            while (!key.empty() && XmlTagReadingIsSpace(key.back())) key.pop_back();
            starts += key == child;
        }
        return ends >= starts;
    }

    // Every ">" and every name, each asked for its end tag.
    static TReading Reference(const TXmlParser& x, const char* tag, bool ended) {
        constexpr int kMaxEnds = 64, kMaxWords = 32;
        const char* limit = x.TagLimit(tag);
        std::vector<const char*> ends;
        for (const char* p = tag + 1; p < limit && static_cast<int>(ends.size()) < kMaxEnds; ++p) {
            p = static_cast<const char*>(std::memchr(p, '>', static_cast<std::size_t>(limit - p)));
            if (!p) break;
            ends.push_back(p);
        }
        TReading best;
        const char* bestEnd = nullptr;
        int bestLevel = -1;
        for (const char* gt : ends) {
            const char* c = tag + 1;
            const char* last = gt;
            while (last > c && XmlTagReadingIsSpace(last[-1])) --last;
            int words = 0;
            for (const char* k = c + 1; k <= last && words < kMaxWords; ++k) {
                if (k < last && !(XmlTagReadingIsSpace(*k) && !XmlTagReadingIsSpace(k[-1]))) continue;
                ++words;
                const std::string_view name(c, static_cast<std::size_t>(k - c));
                const char* endTag = x.EndTagAhead(name, gt + 1);
                if (!endTag) continue;
                const bool strict = x.ReadAttributes(k, gt, nullptr, nullptr, nullptr);
                const int level = strict ? 2 : XmlTagReadingQuotesClosed(k, gt) ? 1 : 0;
                const bool better = best.Part == ptNone ||
                                    (endTag == bestEnd && name.size() != best.Name.size()
                                         ? (name.size() > best.Name.size()) != ShorterEnds(x, name, best.Name, endTag)
                                     : level != bestLevel ? level > bestLevel
                                                          : endTag < bestEnd);
                if (!better) continue;
                best = {ptStartTag, name, k, gt, gt + 1, strict};
                bestEnd = endTag;
                bestLevel = level;
            }
        }
        if (best.Part != ptNone && best.Strict) return best;
        TReading empty;
        for (const char* gt : ends) {
            if (gt != ends.front() || std::memchr(tag + 1, '<', static_cast<std::size_t>(gt - tag - 1))) break;
            if (XmlTagReadingIsSpace(tag[1])) break;
            if (gt[-1] != '/' || gt - 1 <= tag + 1) continue;
            const char* c = tag + 1;
            const char* k = c;
            while (k < gt - 1 && XmlTagReadingIsSpace(*k)) ++k;
            while (k < gt - 1 && !XmlTagReadingIsSpace(*k)) ++k;
            const bool strict = x.ReadAttributes(k, gt - 1, nullptr, nullptr, nullptr);
            if (!strict && !XmlTagReadingUnquotedValue(k, gt - 1)) {
                const char* last = gt - 1;
                while (last > k && XmlTagReadingIsSpace(last[-1])) --last;
                k = last;
            }
            if (empty.Part == ptNone || (strict && !empty.Strict))
                empty = {ptEmptyTag, std::string_view(c, static_cast<std::size_t>(k - c)), k, gt - 1, gt + 1, strict};
            if (strict) break;
        }
        if (empty.Part != ptNone && (best.Part == ptNone || (empty.Strict && best.End <= empty.End))) return empty;
        if (best.Part != ptNone || ended) return best;
        if (x.FRootDone || !x.FOpen.empty() || ends.empty()) return best;
        const char* gt = ends.front();
        const char* c = tag + 1;
        const char* k = c;
        while (k < gt && XmlTagReadingIsSpace(*k)) ++k;
        while (k < gt && !XmlTagReadingIsSpace(*k)) ++k;
        return {ptStartTag, std::string_view(c, static_cast<std::size_t>(k - c)), k, gt, gt + 1,
                x.ReadAttributes(k, gt, nullptr, nullptr, nullptr)};
    }

    // The readings of every "<" of the text that differ from the reference,
    // described; empty when none does.
    static std::string Differences(const std::string& text) {
        std::ostringstream out;
        int shown = 0;
        TXmlParser x(text.data(), text.size());
        auto at = [&](const char* p) { return p ? std::to_string(p - text.data()) : std::string("-"); };
        auto describe = [&](const TReading& r) {
            return std::to_string(r.Part) + " \"" + std::string(r.Name) + "\"@" + at(r.Name.data()) + " rest " +
                   at(r.Rest) + ".." + at(r.RestEnd) + " end " + at(r.End) + (r.Strict ? " strict" : "");
        };
        for (int state = 0; state < 3; ++state) {
            SetState(x, state == 2, state == 1);
            for (std::size_t i = 0; i + 1 < text.size(); ++i) {
                if (text[i] != '<') continue;
                for (bool ended : {false, true}) {
                    const TReading got = Read(x, text.data() + i, ended), want = Reference(x, text.data() + i, ended);
                    const bool same = got.Part == want.Part && got.Name.data() == want.Name.data() &&
                                      got.Name.size() == want.Name.size() && got.Rest == want.Rest &&
                                      got.RestEnd == want.RestEnd && got.End == want.End && got.Strict == want.Strict;
                    if (same || ++shown > 5) continue;
                    out << "at " << i << " (state " << state << (ended ? ", ended" : "") << "): " << describe(got)
                        << ", reference " << describe(want) << "\n";
                }
            }
        }
        return out.str();
    }
};

namespace {

std::string XmlTagReadingFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(XmlTagReading, TheFuzzCorpusReadsAsTheReferenceReadsIt) {
    int files = 0;
    for (const char* target : {"xml_reader", "qxml_reader", "camera_state", "display_settings", "document_attachments",
                               "language_file", "settings_reader"}) {
        const std::filesystem::path folder = std::filesystem::path(XML_FUZZ_CORPUS) / target;
        if (!std::filesystem::is_directory(folder)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (!entry.is_regular_file()) continue;
            ++files;
            const std::string text = XmlTagReadingFile(entry.path());
            EXPECT_EQ(TXmlParserProbe::Differences(text), "") << entry.path();
        }
    }
    EXPECT_GE(files, 10);
}

// Whether a document is well-formed decides which of two names one end tag
// ends; each case differs from a well-formed one in one place.
TEST(XmlTagReading, WellFormedDocumentsAreToldFromOthers) {
    const struct {
        const char* Text;
        bool WellFormed;
    } cases[] = {
        {"<r/>", true},
        {"<?xml version=\"1.0\"?>\r\n<!-- x --><!DOCTYPE r>\r\n<r a=\"1\" b='x>y'><a><b>t</b></a><![CDATA[x>]]><c /></r>\r\n", true},
        {"<r><a><b><a></a>\r\n<b>t</b></b></a></r>", true},
        {"<r><a>y>1</a>y></r>", true},
        {"", false},
        {"<r>", false},
        {"<r><a></r>", false},
        {"<a><b></a></b>", false},
        {"<r></r><r2/>", false},
        {"<r a=1/>", false},
        {"<r a=\"<\"/>", false},
        {"<r a=\"1\"b=\"2\"/>", false},
        {"<r><4/></r>", false},
        {"<r></r >x</r>", false},
        {"<r><!-- x </r>", false},
        // what may read as tags inside a comment, an instruction or CDATA
        {"<r><!-- <x> --></r>", false},
        {"<r><![CDATA[<x>]]></r>", false},
        {"<r><?x <y>?></r>", false},
        {"<database><!-->t<a>u</a></!--></database>", false},
        {"<r><?<x>?></r>", false},
        {"<r><?x-y?></r>", true},
        {"<database><?<><x>t</?<><x><? a=\"\">u</?></database>", false},
        {"<!DOCTYPE r [<!ENTITY e \"x\">]><r/>", false},  // its internal part is not read
        {"<database><az><4>b a=\"\">&#18</az><4>b><4>   > time>&#18</4>   > time></database>", false},
    };
    for (const auto& c : cases) {
        TXmlParser x(c.Text, std::strlen(c.Text));
        EXPECT_EQ(TXmlParserProbe::WellFormed(x), c.WellFormed) << c.Text;
    }
    // a zero-terminated text, with what its buffer held beyond it
    const std::string zero("<r><a/></r>\0<x>\0", 17);
    TXmlParser x(zero.data(), zero.size());
    EXPECT_TRUE(TXmlParserProbe::WellFormed(x));
}

// Documents made to hold what the reading weighs: ">" and blanks in names,
// quotes that open and close across a ">", names of "/" and "!", many
// elements of one name, end tags that repeat a start tag beyond its ">".
TEST(XmlTagReading, MadeDocumentsReadAsTheReferenceReadsThem) {
    const std::vector<std::string> written = {
        "<r><a>b>x</a>b></r>",
        "<r><a >b>x</a >b><a>b>y</a>b> </r>",
        "<r><Exp time>1</Exp time><Exp time a=\"1\">2</Exp time></r>",
        "<r><a title=\"x>y\">t</a><a title='x>y' b=\"1>2\">u</a></r>",
        "<r><a x>y=\"1\">z</a><a x>y=\"1\" q>w</a x>y=\"1\" q></r>",
        "<r></x>t</x><x>u</x></r>",
        "<r><!--x>c</!--x><?p>d</?p></r>",
        "<r><a><a><a></a></a></a><a/><a /><a b/><a b=\"/\"/><a b=1/></r>",
        "<r>x < 5 and y > 3 <b>bold</b> < c></r>",
        "<r><a x=\"1></a><a x=\"1\">q</a></r>",
        "<r><a b>c</a b></a b></r><r2>",
        "<a><b><c></a>",
        "<r><a\t\n>x</a\n></r>",
        // one end tag read as two names, and an element of the second name after it
        "<a><b><a></a><b></b></b></a>",
        "<r><s><r></r>\r\n<s></s></s></r>",
        "<r><a><b>x</a><b></r>",
        "<r><a><b x=\"1\"><a></a><b></b></b></a></r>",
        "<r><a><b>x</b></a><b></b></r>",
        "<r><a><b><b>y</b></a><b></r>",
        "<r><a><b>x</a><b></b></r>",
        "<r><a><b/><a></a><b></b></r>",
        "<database><az><4>b a=\"\">&#18</az><4>b><4>   > time>&#18</4>   > time></database>",
        // ... and markup, or an element whose name begins with a blank, "?" or "!"
        "<r><a><!--x-->t</a><!--x--></r>",
        "<r><a><?pi x?>t</a><?pi x?></r>",
        "<r><a>< x>t</ x><b>u</b></a>< x>v</ x></r>",
        std::string("<database>< /\x02>&#18</ /\x02><database>\0\0&#18</database>< /\x02>&#18</ /\x02></database>", 78),
        "<database><?>t</?><database>u</database><?>v</?></database>",
        "<database><!x>t</!x><database>u</database><!x>v</!x><!x/></database>",
        "<r><a><?>t</?></a><?><a></r>",
        "<database></>t<//><database>u</database></>t<//></database>",
        "<r><a></x>t<//x></a></x>u<//x></a></r>",
        "<r><a></b>t</a></b></r>",
        std::string("<database><\x9d\x9d/>&#18</\x9d\x9d/><database></database><\x9d\x9d/>&#18</\x9d\x9d/></database>"),
        "<r><a><b/>t</a><b/>< x>u</ x></r>",
        "<r><a><b x=\"1\" />t</a><b x=\"1\" /><b x=\"1\" /></b x=\"1\" /></r>",
        "<database><a time>t</a time><database></database><a time>u</a time></database>",
        "<database><a time x=\"1\">t</a time><database></database><a time x=\"1\">u</a time></database>",
        "<database><a b c d>t</a b c d><database></database><a b c d>u</a b c d></database>",
        "<database><!DOCTYPE /\x02></!DOCTYPE /\x02><database>t</database><!DOCTYPE /\x02>u</!DOCTYPE /\x02></database>",
    };
    for (const std::string& text : written) EXPECT_EQ(TXmlParserProbe::Differences(text), "") << text;

    // a start tag longer than its limit, of the name that decides which of
    // two names an end tag ends: it begins no element
    EXPECT_EQ(TXmlParserProbe::Differences("<r><a><b>x</a><b><b" + std::string(5000, ' ') + "></b></r>"), "");

    // many elements of one name, with and without their end tags
    std::string many = "<r>";
    for (int i = 0; i < 120; ++i) many += i % 3 ? "<item k=\"" + std::to_string(i) + "\">t</item>" : "<item x>y";
    EXPECT_EQ(TXmlParserProbe::Differences(many + "</r>"), "");

    // a tag longer than its limit, with more ">" and words than are weighed
    std::string longTag = "<r><a";
    for (int i = 0; i < 700; ++i) longTag += i % 7 ? " w" + std::to_string(i) : ">";
    longTag += "</a";
    for (int i = 0; i < 700; ++i) longTag += i % 7 ? " w" + std::to_string(i) : ">";
    EXPECT_EQ(TXmlParserProbe::Differences(longTag + "</r>"), "");

    // random documents of the bytes that matter
    const std::vector<std::string> pieces = {"<", ">", "</", "/", "/>", " ", "\t", "\n", "\"", "'", "=", "a", "b",
                                             "x", "<a>", "</a>", "<a b>", "</a b>", "</a >", "a>", "<a b=\"", "\">",
                                             "<!", "</b>", "<b x='1'>", " c=\"2\"", "a b", ">>", "</a>b>", "<a>b>",
                                             "<?", "?>", "<!--", "-->", "< x>", "</ x>", "<?>", "</?>"};
    std::mt19937 random(20261217);
    for (int n = 0; n < 800; ++n) {
        std::string text = n % 2 ? "<r>" : "";
        const int count = 4 + static_cast<int>(random() % (n % 20 == 0 ? 250 : 40));
        for (int i = 0; i < count; ++i) text += pieces[random() % pieces.size()];
        if (n % 3 == 0) text += "</r>";
        const std::string differences = TXmlParserProbe::Differences(text);
        ASSERT_EQ(differences, "") << text;
    }
}

}  // namespace
