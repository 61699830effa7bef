// The engine's reads, for the web page: a read of a chosen File whose bytes
// the worker does not hold yet suspends the run (Asyncify) while the worker
// fetches them from the File, then the read goes on as the system's own does.
// Browsers can read a File quickly only asynchronously; the engine's blocking
// reads stay as they are.
mergeInto(LibraryManager.library, {
  fd_read__deps: ['$FS', '$SYSCALLS', '$Asyncify'],
  fd_read__sig: 'iiiii',
  fd_read: function(fd, iov, iovcnt, pnum) {
    try {
      var stream = SYSCALLS.getStreamFromFD(fd);
      if (Asyncify.state === Asyncify.State.Rewinding) {
        // The bytes have come: finish resuming, then read them.
        Asyncify.handleSleep(function() {});
      } else {
        var wanted = 0;
        for (var i = 0; i < iovcnt; i++) wanted += HEAP32[(iov + i * 8 + 4) >> 2];
        var fetching = Module.page.fetch(stream, wanted);
        if (fetching) {
          Asyncify.handleSleep(function(wakeUp) { fetching.then(function() { wakeUp(0); }); });
          return 0;
        }
      }
      var num = SYSCALLS.doReadv(stream, iov, iovcnt);
      HEAP32[pnum >> 2] = num;
      return 0;
    } catch (e) {
      if (typeof FS == 'undefined' || !(e instanceof FS.ErrnoError)) throw e;
      return e.errno;
    }
  },
});
