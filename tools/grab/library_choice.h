// Which Vitrine.dll vitrine-grab loads: the one --dll names, else the release package's places
// beside the tool; every library with its dependencies from System32 only.
#pragma once

#include "options.h"

#include <loaded_build.h>

#include <string>
#include <vector>

// The path made full against the current folder, as the caller typed it relative to it.
std::wstring fullPath(const std::wstring &path);

// The builds --report looks at: the --dll one, else each build of the release layout that is
// there (Vitrine.dll, version2\ and version1\ beside the tool), all of them when none is.
std::vector<std::wstring> reportedBuilds(const Options &options);

// Loads the --dll library, else the first of the default places that holds a Vitrine library of
// this architecture, and prints which. False, with every place tried and what to do printed,
// when none loads.
bool loadVitrine(const Options &options, host::LoadedBuild *vitrine);
