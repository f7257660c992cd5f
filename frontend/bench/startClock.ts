// Evaluated before the catalog's modules, so the time taken from here covers building and checking the catalog.
(window as unknown as { __t0: number }).__t0 = performance.now();
