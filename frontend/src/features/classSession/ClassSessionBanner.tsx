// PLACEHOLDER: the class-session banner work fills this in; it shows nothing until then.
export function ClassSessionBanner() {
  return null;
}
