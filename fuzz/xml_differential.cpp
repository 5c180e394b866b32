// Our tree against libxml2's on generated well-formed documents: the input
// chooses the document (support/XmlDocumentForm.h, which names what it
// leaves out) and its limits, up to attributes of 1 MB, texts of 10 MB and
// nesting past the reader's limit; any difference aborts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cstdio>

#include "support/XmlDifference.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::uint64_t seed = 0;
    std::memcpy(&seed, data, size < sizeof seed ? size : sizeof seed);
    const std::uint8_t shape = size > 8 ? data[8] : 0;
    XmlDocumentForm::TLimits limits;
    limits.Depth = 1 + shape % 12;
    // now and then a long attribute or text, and a deep chain
    if (shape % 29 == 0) limits.AttributeBytes = std::size_t(1) << 20;
    if (shape % 31 == 0) limits.TextBytes = std::size_t(10) << 20;
    limits.Children = limits.AttributeBytes + limits.TextBytes > 4096 ? 1 : 3;
    XmlDocumentForm::TGenerator generator(seed, limits);
    std::string doc = generator.Document();
    if (shape % 37 == 0) doc = XmlDocumentForm::TGenerator::Chain(1 + static_cast<int>(seed % 10000), "t<!--c-->u");
    const std::string difference = XmlDifference::Difference(doc);
    if (!difference.empty()) {
        std::fprintf(stderr, "%s\n", difference.c_str());
        std::abort();
    }
    return 0;
}
