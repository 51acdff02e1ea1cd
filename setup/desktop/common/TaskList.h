// The process list, process termination and the name pattern test that both support libraries
// export under their decorated (C++) names, and the end of a process by name.
#pragma once

#include "AidState.h"

AID_EXPORT_DECORATED DWORD GetTaskList(PTASK_LIST pTask, DWORD dwNumTasks);
AID_EXPORT_DECORATED BOOL EnableDebugPriv();
AID_EXPORT_DECORATED BOOL KillProcess(PTASK_LIST tlist);
AID_EXPORT_DECORATED void GetWindowTitles(PTASK_LIST_ENUM te);
AID_EXPORT_DECORATED BOOL MatchPattern(const char* String, const char* Pattern);

// 0 killed, -2 the kill failed, -1 no process of that name.
int ShutdownProcess(const char* name);
