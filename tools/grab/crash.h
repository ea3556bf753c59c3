// vitrine-grab's report of a crash in any module it runs, the library and the display driver's
// among them: Windows would end the tool with the exception's code (after a dialog, perhaps) and
// Wine, after its debugger's dump, with a status that does not tell a crash from the tool's own
// outcomes (0 for a picture written among them).
#pragma once

// Makes a fault on any thread end the tool at once with kCrashed, having said on stderr which
// exception, where and in which module, that nothing was written, and what to do.
void reportCrashes();
