'use strict';
// The stand-in's interfaces and operations by name (STANDIN_IFACES and STANDIN_OPS of
// doubles/standin/standin.h), each list in the header's order, so that a name's value is its
// enumerator's there (SI_IFACE_NONE and SI_OP_NONE are 0). Plain data, without koffi, so that
// check-standin-names.js (test node_standin_names) can hold it to the header on the build
// machine's node.
const IFACES = ['DEVICE', 'CONTEXT', 'DXGI_DEVICE', 'ADAPTER', 'OUTPUT', 'OUTPUT1', 'DUPLICATION',
  'FRAME_RESOURCE', 'FRAME_TEXTURE', 'STAGING_TEXTURE', 'STAGING_SURFACE', 'FACTORY', 'ADAPTER1',
  'OUTPUT6'];
const OPS = ['CREATE_DEVICE', 'ADDREF', 'RELEASE', 'QUERY_DXGI_DEVICE', 'QUERY_OUTPUT1',
  'QUERY_TEXTURE2D', 'QUERY_SURFACE', 'QUERY_OTHER', 'GET_PARENT', 'ENUM_OUTPUTS',
  'OUTPUT_GET_DESC', 'GET_MONITOR_INFO', 'DUPLICATE_OUTPUT', 'RELEASE_FRAME',
  'ACQUIRE_NEXT_FRAME', 'TEXTURE_GET_DESC', 'CREATE_TEXTURE2D', 'COPY_RESOURCE', 'MAP', 'UNMAP',
  'ENUM_ADAPTERS', 'ADAPTER_GET_DESC', 'QUERY_OUTPUT6', 'OUTPUT_GET_DESC1',
  'CREATE_FACTORY'];

// numbered(names) -> { name: its position from 1 }.
const numbered = (names) => Object.fromEntries(names.map((name, index) => [name, index + 1]));

module.exports = { IFACES, OPS, IFACE: numbered(IFACES), OP: numbered(OPS) };
