// vitrine-grab --report FILE: a plain-text report for a bug, of this machine, its displays and
// what each Vitrine build found on them. Nothing that fails inside it ends it: the failure is
// written in its place.
#pragma once

#include <string>
#include <vector>

// Writes the report to file (a full path) for the output and the builds at those full paths
// (those not found are named so), and says where it wrote it. Returns the exit status: 0
// written, 1 when the file cannot be written.
int writeReport(const std::wstring &file, int output, const std::vector<std::wstring> &builds);
