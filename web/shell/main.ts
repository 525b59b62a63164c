// Entry module of the web interface: the host object exists before anything else runs.
import { installHostObject } from './host/install';

installHostObject();
const root = document.getElementById('app');
if (root) root.dataset.brinReady = 'true';
