// Waiting on what a page or a program does: `check` is asked again every few milliseconds
// until it gives something truthy, which is returned; past `timeout_ms` the wait fails.

export async function eventually(check, what, timeout_ms = 20000) {
  const deadline = Date.now() + timeout_ms;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`${what}: not within ${timeout_ms} ms`);
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
}
