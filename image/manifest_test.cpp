#include "image/manifest.h"

#include <gtest/gtest.h>

#include <string>

namespace quillmere {
namespace {

constexpr const char* kManifest = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">
  <!-- visual styles -->
  <dependency><dependentAssembly>
    <assemblyIdentity type="win32" name="Microsoft.Windows.Common-Controls" version="6.0.0.0"
                      processorArchitecture="*" publicKeyToken="6595b64144ccf1df" language="*"/>
  </dependentAssembly></dependency>
</assembly>
)";

std::string Utf16(const std::string& ascii, bool bigEndian) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (const char c : ascii) {
    out += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
  }
  return out;
}

TEST(ManifestProblem, ManifestsThatTheLoaderReads) {
  const std::string cases[] = {
      kManifest,
      "<assembly/>",
      "\xEF\xBB\xBF<assembly manifestVersion='1.0'></assembly>",
      "<asmv1:assembly xmlns:asmv1='urn:schemas-microsoft-com:asm.v1'></asmv1:assembly>",
      "<?xml version='1.0'?><!-- a --><?note text?>\r\n<assembly>&amp;&lt;&#65;&#x42;"
      "<![CDATA[<not markup>]]><e a=\"&quot;\" b='\"'/></assembly >\n<!-- end -->\n",
      "<assembly><description>caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80"
      "</description></assembly>",
      "<?xml version=\"1.0\" encoding=\"windows-1252\"?><assembly>caf\xE9</assembly>",
      Utf16("<assembly><x/></assembly>", false),
      Utf16("<assembly><x/></assembly>", true),
      "<assembly>" + std::string(kManifestMaxBytes - 21, ' ') + "</assembly>",
  };
  for (const std::string& c : cases) {
    EXPECT_EQ(ManifestProblem(c), std::nullopt) << c.substr(0, 200);
  }
}

// Each fault, with the words and the place that the report gives.
TEST(ManifestProblem, WhatIsNoManifestAndWhereItShows) {
  const struct {
    std::string bytes;
    const char* says;
  } cases[] = {
      {"", "it is not well-formed XML: the file is empty (line 1, column 1)"},
      {"  \n ", "there is no element (line 2, column 2)"},
      {"just text", "text before the root element (line 1, column 1)"},
      {std::string("\x01\x02garbage", 9), "a character that XML does not allow (0x1) (line 1"},
      {"<assembly>", "the element <assembly> is not closed (line 1, column 1)"},
      {"<assembly>\n  <file name='a'>\n</assembly>",
       "</assembly> where <file> is to end (line 3, column 1)"},
      {"<assembly><abc></xyz></assembly>", "</xyz> where <abc> is to end (line 1, column 16)"},
      {"<assembly></assembly><assembly/>", "text or markup after the root element <assembly>"},
      {"<assembly/>trailing", "text or markup after the root element <assembly>"},
      {"<assembly a='1' a='2'/>", "the attribute a twice in <assembly>"},
      {"<assembly a=1/>", "an attribute value that is not quoted"},
      {"<assembly a='<'/>", "a < inside an attribute value"},
      {"<assembly a='1'b='2'/>", "an attribute that does not stand apart"},
      {"<assembly>&nbsp;</assembly>", "the entity &nbsp; that no declaration gives"},
      {"<assembly>a & b</assembly>", "a lone & (write &amp;)"},
      {"<assembly>&#0;</assembly>", "a character reference to a character that XML does not allow"},
      {"<assembly>&#x110000;</assembly>", "a character reference to a character that XML"},
      {"<assembly>&#12</assembly>", "a character reference without its number and ;"},
      {"<assembly><!-- a -- b --></assembly>", "-- inside a comment"},
      {"<assembly><!-- open</assembly>", "a comment that does not end with -->"},
      {"<assembly>]]></assembly>", "]]> in the text of an element"},
      {"<assembly><![CDATA[ open</assembly>", "a CDATA section that does not end with ]]>"},
      {"<assembly><?xml version='1.0'?></assembly>", "an XML declaration that is not at the very"},
      {" <?xml version='1.0'?><assembly/>", "an XML declaration that is not at the very start"},
      {"<?xml version='2.0'?><assembly/>", "an XML version other than 1.x"},
      {"<?xml encoding='UTF-8'?><assembly/>", "an XML declaration without its version"},
      {"<?xml version='1.0' standalone='maybe'?><assembly/>", "standalone other than yes or no"},
      {"<!DOCTYPE assembly><assembly/>", "a document type declaration (<!DOCTYPE)"},
      {"<assembly><!ELEMENT x></assembly>", "a declaration inside an element"},
      {"<1assembly/>", "a < that starts no element (line 1, column 2)"},
      {"</assembly>", "markup before the root element"},
      {"<assembly>caf\xE9</assembly>", "bytes that are no UTF-8 (line 1, column 14)"},
      {"<assembly>\xC0\xAF</assembly>", "bytes that are no UTF-8"},
      {"<assembly>\xED\xA0\x80</assembly>", "a character that XML does not allow (0xD800)"},
      {"<assembly>\xEF\xBF\xBE</assembly>", "a character that XML does not allow (0xFFFE)"},
      {"<assembly>\xE6\x97</assembly>", "bytes that are no UTF-8"},
      {Utf16("<a/>", false) + "x", "text or markup after the root element <a>"},
      {"<configuration/>", "its root element is <configuration>, where a manifest's is <assembly>"},
      {"<x:assemblyx/>", "its root element is <x:assemblyx>"},
      {"<assembly>" + std::string(kManifestMaxBytes - 20, ' ') + "</assembly>",
       "it is 1048577 bytes long, more than a manifest can be (1048576)"},
  };
  for (const auto& c : cases) {
    const std::optional<std::string> problem = ManifestProblem(c.bytes);
    ASSERT_TRUE(problem) << c.bytes.substr(0, 100);
    EXPECT_NE(problem->find(c.says), std::string::npos) << *problem;
  }
}

// A document cut anywhere inside its root element is no document; every cut
// is read without a read past its end (the sanitizer build sees those).
TEST(ManifestProblem, EveryCutOfAManifestIsRefused) {
  const std::string whole = kManifest;
  const size_t end = whole.rfind('>') + 1;
  for (size_t size = 0; size < end; ++size) {
    EXPECT_NE(ManifestProblem(whole.substr(0, size)), std::nullopt) << size;
  }
  EXPECT_EQ(ManifestProblem(whole.substr(0, end)), std::nullopt);
}

}  // namespace
}  // namespace quillmere
