// Named points of a run at which a test can stop the program, to see what is
// on disk half-way and to kill it there: with KALVENSTOKE_STOP_AT set to a
// point's name, the program stops itself (SIGSTOP) on reaching that point
// and goes on when continued. Unset, the points do nothing.
//
// The points: "open" (the document loaded and the package opened, before
// the first step), "copying" (a file's source opened for its staged copy,
// nothing copied yet), "staged" (a file's copy staged and listed), "commit" (the
// package written and flushed beside its path, before the rename); in the
// cabinet maker, "checked" (every listed file opened and checked, nothing
// packed yet); in kalvenstoke-pack, "built" (the build pass done and its
// staged links looked at, before the cabinet maker).
#pragma once

void StopForTest(const char* point);

// Whether the run stops at the point: a step whose work is not yet done at
// the point (a copy made on another thread) finishes it first.
bool StopsAt(const char* point);
