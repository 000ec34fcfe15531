// Keeps the page's files for starting with the network off. The cache is named after the
// build's hashes, so a new build installs a new service worker with files of its own; it takes
// over once no page of the old build is open, so that a page never mixes the files of two
// builds (whose integrity hashes would refuse each other).
const CACHE = 'kalvor2-@KALVOR_CACHE_VERSION@';
const FILES = ['./', 'index.html', 'kalvor2.css', 'kalvor2.js', 'kalvor2.wasm', 'note.txt', 'manifest.webmanifest', 'icon.svg'];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE)
    .then((cache) => cache.addAll(FILES.map((file) => new Request(file, { cache: 'reload' })))));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((name) => name.startsWith('kalvor2-') && name !== CACHE)
      .map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(caches.open(CACHE)
    .then((cache) => cache.match(request, { ignoreSearch: true }))
    .then((cached) => cached ?? fetch(request)));
});
