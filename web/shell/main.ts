// Entry module of the web interface: the host object exists before anything
// else runs. A page whose hash is "#print" is a print window's view.
import { installHostObject } from './host/install';
import { invoke, listen } from './ipc';
import { installLifecycleHostMembers } from './lifecycle/host-members';
import { startPrintView } from './print/print-view';
import { startApp } from './start/start-app';

const installed = installHostObject();
if (location.hash === '#print') {
  void startPrintView(installed);
} else {
  const host = installLifecycleHostMembers(installed, installed.isNative ? { invoke, listen } : null);
  const root = document.getElementById('app');
  if (root) root.dataset.brinReady = 'true';
  // Marked once every start-up step has run (its keys included), for tests that type at once.
  void startApp(host).then(() => {
    if (root) root.dataset.brinStarted = 'true';
  });
}
