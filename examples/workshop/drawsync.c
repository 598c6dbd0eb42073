/* Harbour Draw Sync, the workshop's Windows service: it reports itself
   running to the service control manager and waits until it is told to
   stop. make_support_files.py cross-builds it with mingw-w64 into
   files/Harbour Draw/bin/drawsync.exe. */
#include <windows.h>

static SERVICE_STATUS_HANDLE status_handle;
static HANDLE stopped;

static void report(DWORD state) {
  SERVICE_STATUS status = {0};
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
  WaitForSingleObject(stopped, INFINITE);
  report(SERVICE_STOPPED);
}

int main(void) {
  SERVICE_TABLE_ENTRYA table[] = {{(LPSTR) "", service_main}, {NULL, NULL}};
  return StartServiceCtrlDispatcherA(table) ? 0 : 1;
}
