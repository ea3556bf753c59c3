'use strict';
// The clock that rows of failures are timed by against the header's give-up bounds
// (performance.now(), in ms). It is one object's property so that a test can move time on
// without waiting the bounds out.
module.exports = { now: () => performance.now() };
