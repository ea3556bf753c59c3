'use strict';
// Generated from include/vitrine.h by tools/generate-header.js; do not edit.
exports.names = {
  "CAPTURE": "_DXGI_Capture@@YGHAAH0PAE@Z",
  "INIT_V2": "_DXGI_Init@@YGJAAHPAUtagRECT@@@Z",
  "INIT_V1": "_DXGI_Init@@YGJXZ",
  "PAUSE": "_DXGI_Pause@@YGXXZ"
};
exports.loadFlags = 0x800;
exports.bounds = {
  "RETRY_PAUSE": 250,
  "REINIT": 2000,
  "CAPTURE_GIVE_UP": 60000,
  "INIT_GIVE_UP": 10000
};
exports.results = [
  {
    "code": 0,
    "name": "VITRINE_OK",
    "advice": "",
    "actions": []
  },
  {
    "code": -1,
    "name": "VITRINE_CAPTURE_TIMEOUT",
    "advice": "RETRY: nothing changed on the screen in 40 ms; a still desktop gives many",
    "actions": [
      "retry"
    ]
  },
  {
    "code": -2,
    "name": "VITRINE_CAPTURE_NO_DUPLICATION",
    "advice": "RETRY after a pause: refused while the secure desktop (UAC prompt, lock screen) shows, and every call tries anew; RE-INIT if it lasts (mode change, monitor removed); GIVE UP at the bound, or at once where the diagnosis says it cannot work here",
    "actions": [
      "retry",
      "reinit",
      "give-up"
    ]
  },
  {
    "code": -4,
    "name": "VITRINE_CAPTURE_SIZE_CHANGED",
    "advice": "RETRY with a buffer of the size written back",
    "actions": [
      "retry"
    ]
  },
  {
    "code": -20,
    "name": "VITRINE_CAPTURE_WAIT_FAILED",
    "advice": "RETRY: the duplication was lost and dropped; the next call makes a new one",
    "actions": [
      "retry"
    ]
  },
  {
    "code": -21,
    "name": "VITRINE_CAPTURE_NO_FRAME_TEXTURE",
    "advice": "RETRY: this frame only",
    "actions": [
      "retry"
    ]
  },
  {
    "code": -22,
    "name": "VITRINE_CAPTURE_STAGING_FAILED",
    "advice": "RETRY; RE-INIT if it persists",
    "actions": [
      "retry",
      "reinit"
    ]
  },
  {
    "code": -23,
    "name": "VITRINE_CAPTURE_NO_STAGING_SURFACE",
    "advice": "RETRY; RE-INIT if it persists",
    "actions": [
      "retry",
      "reinit"
    ]
  },
  {
    "code": -24,
    "name": "VITRINE_CAPTURE_MAP_FAILED",
    "advice": "RETRY; RE-INIT if it persists (device lost)",
    "actions": [
      "retry",
      "reinit"
    ]
  },
  {
    "code": -11,
    "name": "VITRINE_INIT_NO_DEVICE",
    "advice": "RE-INIT a few times (a driver restarting); GIVE UP",
    "actions": [
      "reinit",
      "give-up"
    ]
  },
  {
    "code": -12,
    "name": "VITRINE_INIT_NO_DXGI_DEVICE",
    "advice": "RE-INIT a few times; GIVE UP",
    "actions": [
      "reinit",
      "give-up"
    ]
  },
  {
    "code": -13,
    "name": "VITRINE_INIT_NO_ADAPTER",
    "advice": "RE-INIT a few times; GIVE UP",
    "actions": [
      "reinit",
      "give-up"
    ]
  },
  {
    "code": -14,
    "name": "VITRINE_INIT_NO_OUTPUT",
    "advice": "GIVE UP, or RE-INIT once a monitor is attached",
    "actions": [
      "give-up",
      "reinit"
    ]
  },
  {
    "code": -15,
    "name": "VITRINE_INIT_NO_OUTPUT1",
    "advice": "GIVE UP: no desktop duplication (before Windows 8)",
    "actions": [
      "give-up"
    ]
  },
  {
    "code": -16,
    "name": "VITRINE_INIT_NO_OUTPUT_DESC",
    "advice": "version 2 only; RE-INIT a few times; GIVE UP",
    "actions": [
      "reinit",
      "give-up"
    ]
  },
  {
    "code": -17,
    "name": "VITRINE_INIT_NO_MONITOR_INFO",
    "advice": "version 2 only; RE-INIT (the monitor went away); GIVE UP at the bound",
    "actions": [
      "reinit",
      "give-up"
    ]
  }
];
