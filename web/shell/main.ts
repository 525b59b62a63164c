// Entry module of the web interface.
const root = document.getElementById('app');
if (root) root.dataset.brinReady = 'true';
