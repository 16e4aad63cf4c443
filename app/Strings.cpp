/*
 * Fixed texts the application shares; the title takes its short version from the build's version
 * header.
 */
#include "app/QuendaArchiveRepProjApp.h"
#include "res/Version.h"

const wchar_t kAppTitle[] = L"QuendaTools Zip Repair v" QZR_VERSION_SHORT;
const wchar_t kRegistryKey[] = L"QuendaZipRepDemov2.0";
const wchar_t kInstanceMutexName[] =
    L"Global\\{ZIP_REPAIR_QUENDATOOLS_ZIP_REPAIR_MULTI_UTILITY_TOOL}";
const wchar_t kTempFolderName[] = L"zipTmpQnd";
const wchar_t kHelpFileName[] = L"QuendaTools Zip Repair.chm";
