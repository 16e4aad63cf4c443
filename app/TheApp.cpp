// The single-instance guard and the application object live in this one
// file so that the guard is made before the object (declaration order) and
// closed after it.

#include "app/QuendaArchiveRepProjApp.h"
#include "platform/win/WinServices.h"

namespace {
platform::SingleInstanceGuard g_instanceGuard(kInstanceMutexName);
CQuendaArchiveRepProjApp theApp;
}  // namespace

CQuendaArchiveRepProjApp& TheApp() { return theApp; }

bool AnotherInstanceRunning() { return g_instanceGuard.AlreadyExisted(); }
