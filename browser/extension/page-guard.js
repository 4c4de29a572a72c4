// Kovra's page guard, run in the page's own world before its scripts: a
// window.open without the user's activation is held back and handed to the
// engine (through content.js); the engine's decision opens it or not. A
// window the user's click opens is the user's own and opens at once.
(() => {
  const nativeOpen = window.open;
  const guardedOpen = function open(url, target, features) {
    if (navigator.userActivation?.isActive) return nativeOpen.apply(this, arguments);
    let address;
    try {
      address = new URL(url === undefined || url === '' ? 'about:blank' : String(url), document.baseURI).href;
    } catch {
      return null;
    }
    document.dispatchEvent(new CustomEvent('kovra-popup', { detail: { url: address } }));
    return null;
  };
  Object.defineProperty(window, 'open', { value: guardedOpen, writable: false, configurable: false });
})();
