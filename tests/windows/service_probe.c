/* A Windows service for the real installs: started by the service control
   manager, it writes "started" into the file its first argument names and
   runs until it is told to stop. Cross-built with mingw-w64 by the tests. */
#include <windows.h>

static SERVICE_STATUS_HANDLE status_handle;
static SERVICE_STATUS status;
static HANDLE stopped;
static const char* marker_path;

static void report(DWORD state) {
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status.dwCurrentState = state;
  status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
  SetServiceStatus(status_handle, &status);
}

static DWORD WINAPI control(DWORD code, DWORD type, LPVOID data, LPVOID context) {
  (void)type, (void)data, (void)context;
  if (code == SERVICE_CONTROL_STOP) {
    report(SERVICE_STOP_PENDING);
    SetEvent(stopped);
  }
  return NO_ERROR;
}

static void WINAPI service_main(DWORD argc, LPSTR* argv) {
  (void)argc, (void)argv;
  status_handle = RegisterServiceCtrlHandlerExA("", control, NULL);
  stopped = CreateEventA(NULL, TRUE, FALSE, NULL);
  report(SERVICE_RUNNING);
  HANDLE file = CreateFileA(marker_path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file != INVALID_HANDLE_VALUE) {
    DWORD written;
    WriteFile(file, "started", 7, &written, NULL);
    CloseHandle(file);
  }
  WaitForSingleObject(stopped, INFINITE);
  report(SERVICE_STOPPED);
}

int main(int argc, char** argv) {
  marker_path = argc > 1 ? argv[1] : "NUL";
  SERVICE_TABLE_ENTRYA table[] = {{(LPSTR) "", service_main}, {NULL, NULL}};
  return StartServiceCtrlDispatcherA(table) ? 0 : 1;
}
