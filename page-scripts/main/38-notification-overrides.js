// The web client's notifications go to the desktop through nativeNotify, whichever
// path it raises them by; both paths share one de-duplication map. The system's own
// notification permission is never asked from the page.
try {
  const PageNotification = function Notification(title, options) {
    const opts = options || {};
    this.title = title;
    this.body = opts.body === undefined || opts.body === null ? '' : opts.body;
    this.onclick = null;
    this.onclose = null;
    this.onerror = null;
    this.onshow = null;
    nativeNotify(title, this.body);
  };
  PageNotification.prototype.close = function () {
    if (typeof this.onclose === 'function') this.onclose();
  };
  PageNotification.prototype.addEventListener = function () {};
  PageNotification.prototype.removeEventListener = function () {};
  Object.defineProperty(PageNotification, 'permission', { get: () => 'granted', configurable: true });
  PageNotification.requestPermission = function (callback) {
    if (typeof callback === 'function') callback('granted');
    return Promise.resolve('granted');
  };
  Object.defineProperty(window, 'Notification', {
    value: PageNotification,
    configurable: true,
    enumerable: false,
    writable: true,
  });
} catch (e) {}

try {
  const proto = window.ServiceWorkerRegistration && window.ServiceWorkerRegistration.prototype;
  if (proto && typeof proto.showNotification === 'function') {
    proto.showNotification = function (title, options) {
      nativeNotify(title, options && options.body);
      return Promise.resolve();
    };
    if (typeof proto.getNotifications === 'function') {
      proto.getNotifications = function () {
        return Promise.resolve([]);
      };
    }
  }
} catch (e) {}
