// When a report reached the screen. "Shown" means painted on screen, not
// merely received: the later of
//  - the page's first paint, as paint timing gives it (the presentation time
//    of that frame: until the page has painted once, nothing of it, the
//    panel included, is on screen), and
//  - the end of the rendering update that drew the report: a user-blocking
//    task queued from the first animation frame callback after the report
//    went into the DOM runs right after that update's paint and commit.
//    Raster and draw of that frame follow (12-22 ms for a first paint on a
//    busy machine without a GPU); when the report came with the page's first
//    paint, the first paint's time includes them.
// The times are taken when they happen; only the message that carries them
// may be late, while the page keeps the thread busy. An observer's callback
// is such a message: its own time would count a long parse as "shown".
// Times are milliseconds since the epoch.

function kovraNow() {
  return performance.timeOrigin + performance.now();
}

// Settles with the presentation time of the document's first paint, or null
// for a document that paints nothing for a while (a tab in the background).
const kovraFirstPaint = new Promise((resolve) => {
  const settle = (entry) => resolve(performance.timeOrigin + entry.startTime);
  const [entry] = performance.getEntriesByType('paint');
  if (entry) {
    settle(entry);
    return;
  }
  setTimeout(() => resolve(null), 5000);
  try {
    const observer = new PerformanceObserver((list) => {
      observer.disconnect();
      settle(list.getEntries()[0]);
    });
    observer.observe({ type: 'paint', buffered: true });
  } catch {
    resolve(null);
  }
});

// Calls back with {shown, drawn, painted} once the report just put into the
// DOM has been drawn and the document has painted at all.
function whenReportShown(callback) {
  requestAnimationFrame(() => {
    const afterFrame = async () => {
      const drawn = kovraNow();
      const painted = await kovraFirstPaint;
      callback({ shown: Math.max(drawn, painted ?? 0), drawn, painted });
    };
    if (globalThis.scheduler?.postTask) scheduler.postTask(afterFrame, { priority: 'user-blocking' });
    else setTimeout(afterFrame, 0);
  });
}
