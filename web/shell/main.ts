// Entry module of the web interface: the host object exists before anything else runs.
import { installHostObject } from './host/install';
import { invoke, listen } from './ipc';
import { installLifecycleHostMembers } from './lifecycle/host-members';
import { startApp } from './start/start-app';

const installed = installHostObject();
const host = installLifecycleHostMembers(installed, installed.isNative ? { invoke, listen } : null);
const root = document.getElementById('app');
if (root) root.dataset.brinReady = 'true';
void startApp(host);
