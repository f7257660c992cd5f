// The shipped build has no page driver.
export function installPageDriver(): void {}
