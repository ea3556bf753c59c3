'use strict';
// Finding and loading Vitrine.dll. The library imports d3d11.dll, which is not one of Windows'
// KnownDLLs: koffi.load() alone is a plain LoadLibraryW, which takes a d3d11.dll from the
// application's folder (node.exe's) or the current folder first and runs it in this process.
// So the module is loaded first as vitrine.h's VitrineLoad does, with the header's flags
// (dependencies from System32 only), and koffi then binds the module already loaded.
const path = require('node:path');
const koffi = require('koffi');
const { loadFlags } = require('./header.js');

let kernel32 = null;

// kernel32's LoadLibraryExW and GetLastError, bound at the first load.
function loader() {
  if (!kernel32) {
    const lib = koffi.load('kernel32.dll');
    kernel32 = {
      LoadLibraryExW: lib.func('__stdcall', 'LoadLibraryExW', 'void *', ['str16', 'void *', 'uint32']),
      GetLastError: lib.func('__stdcall', 'GetLastError', 'uint32', []),
    };
  }
  return kernel32;
}

// The module at `file` (a full path) as a koffi library, its dependencies from System32 only.
// The reference LoadLibraryExW takes is never given back: the module stays for the process.
function loadLibrary(file) {
  const { LoadLibraryExW, GetLastError } = loader();
  if (!LoadLibraryExW(file, null, loadFlags)) {
    const error = GetLastError();
    const why = { 126: ' (it, or a DLL it imports, is missing)', 193: ' (not a DLL of this architecture)' };
    throw new Error(`cannot load ${file}: error ${error}${why[error] || ''}`);
  }
  return koffi.load(file);
}

// `folder` as a folder on disk. In an Electron app the package's files are read from the app's
// asar archive, where no DLL can be loaded from; the app ships them unpacked beside it, under
// app.asar.unpacked/ at the same place.
function unpacked(folder) {
  return folder.replace(/\.asar(?=[\\/]|$)/, '.asar.unpacked');
}

// The packaged DLLs' folder of this process's architecture: its version2\ and version1\ hold
// the builds, VitrineDiagnosis.dll is beside them.
function packagedFolder() {
  if (process.platform !== 'win32') throw new Error('Vitrine captures Windows desktops only');
  if (process.arch !== 'ia32' && process.arch !== 'x64') {
    throw new Error(`no Vitrine.dll for ${process.arch} (ia32 and x64 are packaged)`);
  }
  return path.join(unpacked(path.join(__dirname, '..')), 'dll', process.arch);
}

// The packaged DLL of this process's architecture and the wanted build.
function packagedDll(version) {
  return path.join(packagedFolder(), `version${version}`, 'Vitrine.dll');
}

module.exports = { loadLibrary, packagedDll, packagedFolder };
