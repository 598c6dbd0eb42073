/*
 * Checks how description documents are loaded and queried, from text written to a real file to the
 * text, count or line that a path yields. One helper writes the file into the test's own temporary
 * folder and gives back a null reference on refusal, so a test that goes on to query asserts the
 * reference first. Loading is judged by refusals and their reasons, the queries by tables of paths
 * with expected answers. Child-step paths get a second check: the same path in parentheses must
 * give the same result, which ties the indexed lookup to the XPath engine.
 */
#include "document/xml_document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/scenario.h"

namespace {

// Writes `text` over the folder's `doc.xml` and loads it back. A refused document gives nullptr
// and, where `reason` is passed, its error; on success `reason` is left as it was. The file name
// is fixed, so the tests can look for it in the reasons.
DocumentRef LoadText(const scenario::TempDir& dir, const std::string& text, std::string* reason = nullptr) {
  scenario::WriteFile(dir / "doc.xml", text);
  Result<DocumentRef> loaded = XmlDocument::Load(dir / "doc.xml");
  if (!loaded && reason) *reason = loaded.error();
  return loaded ? *loaded : nullptr;
}

// One path and what GetNodeText must answer for it. A failed path expects an error made from the
// path itself, so its `text` is not looked at.
struct TextCase {
  const char* path;
  int status;  // 0 when the path selects a node
  const char* text;
  // Tells the two error endings apart, and counts only where `status` is 1. The default suits a
  // valid path with no match; a malformed path, or one that yields no nodes, sets it to false.
  bool selectsNone = true;  // of a failed path: it was evaluated
};

TEST(GetNodeText, TrimsAndSelectsAsTheQueriesPromise) {
  scenario::TempDir dir;
  // B and C carry spaces and line breaks at their ends, which the answer drops, while the tabs of
  // E have to stay. G has text only inside its children: its string value " one two " is answered
  // as "one two". The character reference in U must come back as the two UTF-8 bytes c3 bc.
  DocumentRef doc = LoadText(dir,
                             "<KALVENSTOKE>"
                             "<A>Setup</A><B> \r\n Setup \n\r </B><C>\r\n  \n</C><D/>"
                             "<E>\tSetup\t</E><F>My App</F>"
                             "<HEADER><NAME>first</NAME></HEADER><HEADER><NAME>second</NAME></HEADER>"
                             "<G> <X>one</X> <Y>two</Y> </G>"
                             "<LIST><NAME>WelcomeDlg\n</NAME><NAME>WelcomeDlg</NAME></LIST>"
                             "<U>M&#252;ller</U>"
                             "</KALVENSTOKE>");
  ASSERT_TRUE(doc);
  // An element without text, such as C or D, is a success with an empty answer; a missing element
  // is a failure. `count(...)` is valid XPath but yields a number, not nodes, so it is expected to
  // fail like the malformed path below it. Element names are case-sensitive.
  const TextCase cases[] = {
      {"/KALVENSTOKE/A", 0, "Setup"},
      {"/KALVENSTOKE/B", 0, "Setup"},
      {"/KALVENSTOKE/C", 0, ""},
      {"/KALVENSTOKE/D", 0, ""},
      {"/KALVENSTOKE/MISSING", 1, ""},
      {"/KALVENSTOKE/E", 0, "\tSetup\t"},
      {"/KALVENSTOKE/F", 0, "My App"},
      {"/KALVENSTOKE/HEADER/NAME", 0, "first"},
      {"/KALVENSTOKE/HEADER[2]/NAME", 0, "second"},
      {"/KALVENSTOKE/G", 0, "one two"},
      // The equality predicate compares the untrimmed text.
      {"/KALVENSTOKE/LIST/NAME[.=\"WelcomeDlg\"]", 0, "WelcomeDlg"},
      {"count(/KALVENSTOKE/A)", 1, "", false},
      {"/KALVENSTOKE/[", 1, "", false},
      {"/kalvenstoke/A", 1, ""},
      {"/KALVENSTOKE/U", 0, "M\xc3\xbcller"},
  };
  for (const TextCase& c : cases) {
    Result<std::string> text = GetNodeText(doc, c.path);
    EXPECT_EQ(text.ok(), c.status == 0) << c.path;
    // Value and error go through one comparison. For example, `/KALVENSTOKE/MISSING` has status 1
    // and must give "/KALVENSTOKE/MISSING selects no node".
    EXPECT_EQ(
        text ? *text : text.error(),
        c.status == 0 ? c.text : c.path + std::string(c.selectsNone ? " selects no node" : " cannot be evaluated"))
        << c.path;
  }
}

TEST(CountNodes, CountsOrRejects) {
  scenario::TempDir dir;
  // Four F elements, but one lies inside another: the path names direct children of the root, so
  // it counts 3. The line break in N stays in the text that the predicate compares, so N does not
  // equal "WelcomeDlg" and the count is 0.
  DocumentRef doc = LoadText(dir, "<KALVENSTOKE><F/><F/><F><F/></F><N>WelcomeDlg\n</N></KALVENSTOKE>");
  ASSERT_TRUE(doc);
  const std::pair<const char*, int> cases[] = {
      {"/KALVENSTOKE/F", 3},
      {"/KALVENSTOKE/NOTHING", 0},
      {"/KALVENSTOKE/N[.=\"WelcomeDlg\"]", 0},
  };
  for (const auto& [path, expected] : cases) {
    Result<int> count = CountNodes(doc, path);
    // A path without a match must succeed with 0 here, unlike in GetNodeText, where it is an
    // error. The assertion also guards the dereference that follows.
    ASSERT_TRUE(count) << path;
    EXPECT_EQ(*count, expected) << path;
  }
  Result<int> rejected = CountNodes(doc, "/KALVENSTOKE/F[");
  ASSERT_FALSE(rejected);
  EXPECT_EQ(rejected.error(), "/KALVENSTOKE/F[ cannot be evaluated");
}

// Both kinds of path, the indexed child steps and XPath, answer the line
// where the element starts; one it cannot select answers 0.
TEST(GetNodeLine, AnswersTheLineOfTheFirstSelectedElement) {
  scenario::TempDir dir;
  DocumentRef doc = LoadText(dir, "<KALVENSTOKE>\n<F><NAME>a</NAME></F>\n<F>\n<NAME>b</NAME></F>\n</KALVENSTOKE>");
  ASSERT_TRUE(doc);
  const std::pair<const char*, long> cases[] = {
      {"/KALVENSTOKE", 1},           {"/KALVENSTOKE/F/NAME", 2},    {"/KALVENSTOKE/F[2]/NAME", 4},
      {"/KALVENSTOKE/F[last()]", 3}, {"/KALVENSTOKE/F[3]/NAME", 0}, {"/KALVENSTOKE/[", 0},
  };
  for (const auto& [path, line] : cases) EXPECT_EQ(GetNodeLine(doc, path), line) << path;
}

TEST(XmlDocumentLoad, RefusesWhatItMustNotParse) {
  scenario::TempDir dir;
  scenario::WriteFile(dir / "secret.txt", "secret");
  // In the last document each entity from lol1 on repeats the one before it ten times, so lol9
  // would expand to 10^9 copies of "lol", about 3 GB of text. The load has to fail rather than
  // build that.
  const std::pair<const char*, const char*> documents[] = {
      {"not well formed", "<KALVENSTOKE><A></KALVENSTOKE>"},
      {"empty file", ""},
      {"billion laughs",
       "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">"
       "<!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
       "<!ENTITY lol2 \"&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;\">"
       "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">"
       "<!ENTITY lol4 \"&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;\">"
       "<!ENTITY lol5 \"&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;\">"
       "<!ENTITY lol6 \"&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;\">"
       "<!ENTITY lol7 \"&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;\">"
       "<!ENTITY lol8 \"&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;\">"
       "<!ENTITY lol9 \"&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;\">"
       "]><KALVENSTOKE><A>&lol9;</A></KALVENSTOKE>"},
  };
  for (const auto& [what, text] : documents) {
    std::string reason;
    EXPECT_FALSE(LoadText(dir, text, &reason)) << what;
    // The reason must name the file, whatever the parser had to say about its content.
    EXPECT_NE(reason.find(dir / "doc.xml"), std::string::npos) << what << ": " << reason;
  }
  Result<DocumentRef> absent = XmlDocument::Load(dir / "absent.xml");
  ASSERT_FALSE(absent);
  EXPECT_NE(absent.error().find("absent.xml"), std::string::npos) << absent.error();
  // An empty path has a message of its own, since there is no file name to report.
  Result<DocumentRef> unnamed = XmlDocument::Load("");
  ASSERT_FALSE(unnamed);
  EXPECT_EQ(unnamed.error(), "no document path was given");
}

// A document may use only the entities it defines itself: one declared
// outside it is never read, and one it does not define never vanishes from
// the text without a word. Either is refused with its line. So is a text
// too long for the parser, with a reason that says so.
TEST(XmlDocumentLoad, RefusesOutsideAndUndefinedEntitiesWithTheirLine) {
  scenario::TempDir dir;
  // The content is spelled differently from the file name on purpose: the name rightly appears in
  // one expected reason, so only "s3cr3t" can show that the file itself was read.
  scenario::WriteFile(dir / "secret.txt", "s3cr3t-content");
  const std::string secret = "file://" + (dir / "secret.txt");
  // The texts are std::string because some are put together at run time. Several cases only
  // declare an outside entity and never use it: the declaration alone is enough for refusal. One
  // declared PUBLIC is still reported as SYSTEM with its system identifier. The last text is
  // 10000001 bytes, one more than the limit.
  struct Case {
    std::string text;
    int line;
    std::string reason;  // after "doc.xml:<line>:<column>: "
  } cases[] = {
      {"<KALVENSTOKE>\n<A>a&xxe;b</A></KALVENSTOKE>", 2, "the entity 'xxe' is used but not defined in the document"},
      // The outside DTD is never read, so nothing it might define exists.
      {"<!DOCTYPE KALVENSTOKE SYSTEM \"k.dtd\">\n<KALVENSTOKE>\n<A>a&xxe;b</A></KALVENSTOKE>", 3,
       "the entity 'xxe' is used but not defined in the document"},
      {"<KALVENSTOKE A=\"&xxe;\"/>", 1, "the entity 'xxe' is used but not defined in the document"},
      {"<?xml version=\"1.0\"?>\n<!DOCTYPE k [\n<!ENTITY e SYSTEM \"" + secret +
           "\">]><KALVENSTOKE><A>&e;</A></KALVENSTOKE>",
       3,
       "the entity 'e' is declared external (SYSTEM \"" + secret +
           "\"): only entities defined in the document itself are read"},
      {"<!DOCTYPE k [<!ENTITY % p SYSTEM \"http://127.0.0.1:9/p.dtd\"> %p;]><KALVENSTOKE/>", 1,
       "the entity 'p' is declared external (SYSTEM \"http://127.0.0.1:9/p.dtd\"): only entities defined in the "
       "document itself are read"},
      {"<!DOCTYPE k [<!ENTITY e PUBLIC \"-//x//y\" \"e.txt\">]><KALVENSTOKE/>", 1,
       "the entity 'e' is declared external (SYSTEM \"e.txt\"): only entities defined in the document itself are "
       "read"},
      {"<!DOCTYPE k [<!NOTATION n SYSTEM \"n\">\n<!ENTITY u SYSTEM \"u.bin\" NDATA n>]><KALVENSTOKE/>", 2,
       "the entity 'u' is declared external (SYSTEM \"u.bin\"): only entities defined in the document itself are "
       "read"},
      {"<KALVENSTOKE>\n<A>" + std::string(10000001, 'a') + "</A></KALVENSTOKE>", 2,
       "a text is longer than the 10000000 bytes that the parser reads of one text"},
  };
  for (const Case& c : cases) {
    std::string reason;
    // Only the first 60 characters go into failure messages, as one of the documents is over ten
    // million bytes long.
    std::string label = c.text.substr(0, 60);
    EXPECT_FALSE(LoadText(dir, c.text, &reason)) << label;
    std::string start = dir / ("doc.xml:" + std::to_string(c.line) + ":");
    // `rfind(start, 0)` can match only at position 0, so this is a starts-with test: path and line
    // are fixed, while the column after them is left open.
    EXPECT_EQ(reason.rfind(start, 0), 0u) << label << "\n" << reason;
    // Stops the test before the subtraction below could wrap around and make substr throw on a
    // reason shorter than expected.
    ASSERT_GE(reason.size(), c.reason.size()) << label;
    EXPECT_EQ(reason.substr(reason.size() - c.reason.size()), c.reason) << label << "\n" << reason;
    EXPECT_EQ(reason.find("s3cr3t"), std::string::npos) << label;
  }
}

TEST(XmlDocumentLoad, InternalEntitiesAndWhitespaceSurvive) {
  scenario::TempDir dir;
  DocumentRef doc =
      LoadText(dir, "<!DOCTYPE k [<!ENTITY co \"Acme Inc\">]><KALVENSTOKE><A>  &co; \n</A></KALVENSTOKE>");
  ASSERT_TRUE(doc);
  Result<std::string> value = GetNodeText(doc, "/KALVENSTOKE/A");
  ASSERT_TRUE(value);
  EXPECT_EQ(*value, "Acme Inc");
}

}  // namespace

namespace {

// Child-step paths are answered from an index of children; wrapped in
// parentheses the same path goes to the XPath engine. Both must agree.
// Each path, as child steps and wrapped in parentheses for the XPath
// engine, selects the same nodes with the same first text.
void ExpectIndexedAsXPath(const DocumentRef& doc, const std::vector<std::string>& paths) {
  // The parentheses do not change what the path means in XPath; they only keep it from being read
  // as plain child steps.
  for (const std::string& path : paths) {
    const std::string wrapped = "(" + path + ")";
    Result<std::string> indexed = GetNodeText(doc, path), evaluated = GetNodeText(doc, wrapped);
    EXPECT_EQ(indexed.ok(), evaluated.ok()) << path;
    // Two failures are not compared by message, because each message contains its own form of the
    // path.
    if (indexed && evaluated) {
      EXPECT_EQ(*indexed, *evaluated) << path;
    }
    Result<int> indexedCount = CountNodes(doc, path), evaluatedCount = CountNodes(doc, wrapped);
    // A failed assertion leaves only this helper: the remaining paths are skipped, but the calling
    // test goes on.
    ASSERT_TRUE(indexedCount && evaluatedCount) << path;
    EXPECT_EQ(*indexedCount, *evaluatedCount) << path;
  }
}

TEST(ChildPaths, SelectWhatXPathSelects) {
  scenario::TempDir dir;
  // The first HEADER has no NAME, so `HEADER/NAME` must go on to the second rather than stop at
  // the first. The inner directories hold two files and one, so `FILE[2]` counts within each
  // parent and finds only a2. A comment sits between those directories, and two elements are in
  // namespaces, which an unprefixed XPath 1.0 name does not match.
  DocumentRef doc =
      LoadText(dir,
               "<KALVENSTOKE>"
               "<HEADER><VERSION>1</VERSION></HEADER><HEADER><NAME>second</NAME><NAME>third</NAME></HEADER>"
               "<INSTALL><DIRECTORY><NAME>top</NAME>"
               "<DIRECTORY><NAME>a</NAME><FILE><NAME>a1</NAME></FILE><FILE><NAME>a2</NAME></FILE></DIRECTORY>"
               "<!-- note --><DIRECTORY><NAME>b</NAME><FILE><NAME>b1</NAME></FILE></DIRECTORY>"
               "</DIRECTORY></INSTALL>"
               "<x:NAME xmlns:x=\"urn:x\">prefixed</x:NAME><OTHER xmlns=\"urn:y\"><NAME>default ns</NAME></OTHER>"
               "<MIXED>one<B>two</B>three</MIXED>"
               "</KALVENSTOKE>");
  ASSERT_TRUE(doc);
  ExpectIndexedAsXPath(doc, {
                                "/KALVENSTOKE/HEADER/NAME",
                                "/KALVENSTOKE/HEADER/VERSION",
                                "/KALVENSTOKE/HEADER[2]/NAME[2]",
                                "/KALVENSTOKE/HEADER[3]/NAME",
                                "/KALVENSTOKE/INSTALL/DIRECTORY/DIRECTORY/FILE/NAME",
                                "/KALVENSTOKE/INSTALL/DIRECTORY/DIRECTORY/FILE[2]/NAME",
                                "/KALVENSTOKE/INSTALL/DIRECTORY/DIRECTORY[2]/FILE[1]/NAME",
                                "/KALVENSTOKE/INSTALL/DIRECTORY[1]/DIRECTORY[2]/NAME",
                                "/KALVENSTOKE/NAME",
                                "/KALVENSTOKE/OTHER/NAME",
                                "/KALVENSTOKE/MIXED",
                                "/KALVENSTOKE",
                                "/KALVENSTOKE/HEADER[999999999]",
                                "/NOTHING",
                            });
  // Folds a failure into the returned string, so that one comparison covers both outcomes.
  auto text = [&](const char* path) {
    Result<std::string> value = GetNodeText(doc, path);
    return value ? *value : "(fails: " + value.error() + ")";
  };
  // Agreement alone would also hold if both ways were wrong alike, so some answers are spelled
  // out.
  EXPECT_EQ(text("/KALVENSTOKE/HEADER[2]/NAME[2]"), "third");
  // Positions XPath reads as never true, and malformed steps, still answer
  // as XPath does.
  EXPECT_EQ(text("/KALVENSTOKE/HEADER[0]/NAME"), "(fails: /KALVENSTOKE/HEADER[0]/NAME selects no node)");
  // `[02]` is the number 2 to XPath, hence the second HEADER.
  EXPECT_EQ(text("/KALVENSTOKE/HEADER[02]/NAME"), "second");
  // `//` searches at any depth and the first match in document order counts: the first HEADER has
  // only a VERSION, so that is "second".
  EXPECT_EQ(text("/KALVENSTOKE//NAME"), "second");
  EXPECT_FALSE(CountNodes(doc, "/KALVENSTOKE/HEADER["));
}

// A long list is answered from its parent's index, a short one by walking
// it: on both sides of the size where one gives way to the other, with other names,
// comments and prefixed names among the members, both answer as XPath.
// The members' texts run through the lengths a node holds inside itself.
TEST(ChildPaths, LongAndShortListsSelectWhatXPathSelects) {
  for (std::size_t members : {std::size_t{1}, ChildPathIndex::kIndexedChildren / 4,
                              ChildPathIndex::kIndexedChildren / 2, ChildPathIndex::kIndexedChildren * 3}) {
    SCOPED_TRACE(members);
    std::string text = "<KALVENSTOKE><LIST>";
    // Five members give LIST twelve children: five FILE, five comments, one x:FILE and one OTHER.
    // The prefixed FILE must not shift positions: `FILE[6]` is still the sixth unprefixed one. A
    // name is i % 40 letters and then the number, so member 1 is "n1", member 39 has 41 characters
    // and member 40 is just "40".
    for (std::size_t i = 1; i <= members; ++i) {
      text += "<FILE><NAME>" + std::string(i % 40, 'n') + std::to_string(i) + "</NAME><SIZE>" + std::to_string(i) +
              "</SIZE></FILE><!-- " + std::to_string(i) + " -->";
      if (i % 5 == 0)
        text += "<x:FILE xmlns:x=\"urn:x\"><NAME>prefixed</NAME></x:FILE><OTHER>" + std::to_string(i) + "</OTHER>";
    }
    text += "</LIST></KALVENSTOKE>";
    scenario::TempDir dir;
    DocumentRef doc = LoadText(dir, text);
    ASSERT_TRUE(doc);
    // With few members some of these select nothing: OTHER first appears at member 5 and
    // `OTHER[2]` needs ten. `LIST/NAME` has no match at any size, as the names lie one level
    // deeper.
    std::vector<std::string> paths = {"/KALVENSTOKE/LIST/FILE/NAME", "/KALVENSTOKE/LIST/FILE",
                                      "/KALVENSTOKE/LIST/OTHER", "/KALVENSTOKE/LIST/OTHER[2]",
                                      "/KALVENSTOKE/LIST/NAME"};
    // Runs one past the end, where both ways must find nothing.
    for (std::size_t i = 1; i <= members + 1; ++i) {
      paths.push_back("/KALVENSTOKE/LIST/FILE[" + std::to_string(i) + "]/NAME");
      paths.push_back("/KALVENSTOKE/LIST/FILE[" + std::to_string(i) + "]/SIZE[1]");
    }
    ExpectIndexedAsXPath(doc, paths);
    // Checks the real texts too. The number in each name makes it unique, so an answer from a
    // neighbouring position would show.
    for (std::size_t i = 1; i <= members; ++i) {
      Result<std::string> name = GetNodeText(doc, "/KALVENSTOKE/LIST/FILE[" + std::to_string(i) + "]/NAME");
      ASSERT_TRUE(name);
      EXPECT_EQ(*name, std::string(i % 40, 'n') + std::to_string(i));
    }
  }
}

}  // namespace
