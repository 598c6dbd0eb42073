// kalvenstoke /XML document.xml [/CAB cabinet.cab]
#include "app/arguments.h"
#include "app/kalvenstoke_app.h"

int main(int argc, char** argv) {
  CKalvenstokeApp app;
  return app.StartUp(JoinArguments(argc, argv));
}
