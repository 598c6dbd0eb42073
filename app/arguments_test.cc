/*
 * Feeds hand-written argument texts to ParseArguments and compares both paths character by
 * character, then gives JoinArguments an argv of its own. The table rows pin down the edges: which
 * letter cases count as an option, which blanks stay in a path, and what comes out when an option
 * or its path is absent. The two functions are tested apart here, while the program passes the
 * text of the second to the first.
 */
#include "app/arguments.h"

#include <gtest/gtest.h>

namespace {

struct Case {
  const char* text;
  const char* document;
  const char* cabinet;
};

TEST(ParseArguments, TableOfCommandLines) {
  const Case cases[] = {
      {"/XML C:\\p\\app.xml", "C:\\p\\app.xml", ""},
      {"/XML C:\\p\\app.xml /CAB C:\\p\\app.cab", "C:\\p\\app.xml", "C:\\p\\app.cab"},
      {"/CAB C:\\p\\app.cab /XML C:\\p\\app.xml", "C:\\p\\app.xml", "C:\\p\\app.cab"},
      {"/xml C:\\p\\app.xml", "C:\\p\\app.xml", ""},
      {"/Xml C:\\p\\app.xml", "", ""},
      {"/XML C:\\p\\app.xml  /CAB C:\\p\\b.cab", "C:\\p\\app.xml ", "C:\\p\\b.cab"},
      {"/XML C:\\my docs\\app.xml", "C:\\my docs\\app.xml", ""},
      {"/XML \"C:\\my docs\\app.xml\"", "\"C:\\my docs\\app.xml\"", ""},
      // The lower-case option is searched first over the whole text.
      {"/XML a.xml /xml b.xml", "b.xml", ""},
      {"/XML a.xml /XML", "a.xml /XML", ""},
      {"/CAB C:\\p\\app.cab", "", "C:\\p\\app.cab"},
      {"", "", ""},
      {"/XML /CAB x.cab", "", "x.cab"},
      {"/XML dir/app.xml /CAB dir/app.cab", "dir/app.xml", "dir/app.cab"},
      {"/XML app.xml ", "app.xml ", ""},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after one fails. The brackets around the
  // text in the message make a trailing blank visible, which some rows differ by.
  for (const Case& c : cases) {
    Arguments arguments = ParseArguments(c.text);
    EXPECT_EQ(arguments.documentPath, c.document) << "argument text: [" << c.text << "]";
    EXPECT_EQ(arguments.cabinetPath, c.cabinet) << "argument text: [" << c.text << "]";
  }
}

TEST(JoinArguments, JoinsWithSingleBlanks) {
  char program[] = "kalvenstoke", a[] = "/XML", b[] = "my docs/app.xml";
  char* argv[] = {program, a, b};
  EXPECT_EQ(JoinArguments(3, argv), "/XML my docs/app.xml");
  // With argc 1 the loop from index 1 has nothing to join, so the program's name never gets into
  // the text.
  EXPECT_EQ(JoinArguments(1, argv), "");
}

}  // namespace
