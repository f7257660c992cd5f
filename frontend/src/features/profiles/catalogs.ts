// PLACEHOLDER: the profile-catalog work builds and validates the app and website catalogs here.
export function buildCatalogs(): void {}
