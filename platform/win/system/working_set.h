// Working-set trimming: SetProcessWorkingSetSize(process, -1, -1) asks the system to take as many
// of a process's pages out of memory as it can. Here the pages of the process's mappings are
// paged out with MADV_PAGEOUT: in other processes through process_madvise where the kernel permits
// it (the caller may inspect the process and holds CAP_SYS_NICE), in this process always.
// Thread-safe; no state.
#pragma once

#include "platform/win/win_types.h"

// Pages out what can be paged out of process `pid`. False when the process cannot be reached at all
// (gone, or not ours to touch); true when it could be asked, even if it kept some pages.
bool TrimProcessWorkingSet(DWORD pid);
