// Reads every member of long lists the way the build pass does (count, then
// each member's children by position) through the child-path index, and the
// same paths through the general XPath engine as the reference, in the same
// run. Prints the time of each and their ratio.
//
//   build/bench_document_queries [members]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "document/xml_document.h"

namespace {

double SecondsToReadAll(const DocumentRef& doc, int members, bool throughXPath) {
  auto start = std::chrono::steady_clock::now();
  std::size_t bytes = 0;
  for (int i = 1; i <= members; ++i) {
    for (const char* child : {"/NAME", "/DIRECTORY", "/GUID"}) {
      std::string path = "/KALVENSTOKE/INSTALL/COMPONENT[" + std::to_string(i) + "]" + child;
      Result<std::string> text = GetNodeText(doc, throughXPath ? "(" + path + ")" : path);
      if (text) bytes += text->size();
    }
  }
  std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  if (bytes == 0) std::fprintf(stderr, "nothing was read\n");
  return elapsed.count();
}

}  // namespace

int main(int argc, char** argv) {
  int members = argc > 1 ? std::atoi(argv[1]) : 4000;
  std::string path = "/tmp/kalvenstoke-bench-document.xml";
  {
    std::ofstream out(path);
    out << "<KALVENSTOKE><INSTALL>";
    for (int i = 0; i < members; ++i)
      out << "<COMPONENT><NAME>Component " << i << "</NAME><DIRECTORY>ProgramFilesFolder</DIRECTORY><GUID>{" << i
          << "}</GUID></COMPONENT>\n";
    out << "</INSTALL></KALVENSTOKE>";
  }
  Result<DocumentRef> loaded = XmlDocument::Load(path);
  std::remove(path.c_str());
  if (!loaded) {
    std::fprintf(stderr, "%s\n", loaded.error().c_str());
    return 1;
  }
  const DocumentRef& doc = *loaded;
  double indexed = SecondsToReadAll(doc, members, false);
  double reference = SecondsToReadAll(doc, members, true);
  std::printf("members %d: child-path index %.3f s, XPath reference %.3f s, ratio %.1fx faster\n", members, indexed,
              reference, reference / indexed);
  return 0;
}
