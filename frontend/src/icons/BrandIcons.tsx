// Brand marks the icon set does not ship, drawn as simple flat shapes.
import type { SVGProps } from "react";

type IconProps = SVGProps<SVGSVGElement> & { size?: number };

function frame({ size = 24, ...rest }: IconProps) {
  return { width: size, height: size, viewBox: "0 0 24 24", "aria-hidden": true, ...rest };
}

/** The four-part ring mark shared by Chrome and Chromium, in the given colours. */
function RingMark({ colors, ...props }: IconProps & { colors: [string, string, string, string] }) {
  const [ring, left, right, centre] = colors;
  return (
    <svg {...frame(props)}>
      <circle cx="12" cy="12" r="11" fill={ring} />
      <path d="M12 12 2.5 17.5A11 11 0 0 0 12 23l5.5-9.5z" fill={left} />
      <path d="M12 12h9.5A11 11 0 0 1 12 23l5.5-9.5z" fill={right} />
      <circle cx="12" cy="12" r="5" fill="#fff" />
      <circle cx="12" cy="12" r="3.8" fill={centre} />
    </svg>
  );
}

export function ChromeIcon(props: IconProps) {
  return <RingMark {...props} colors={["#db4437", "#0f9d58", "#ffcd40", "#4285f4"]} />;
}

export function ChromiumIcon(props: IconProps) {
  return <RingMark {...props} colors={["#1a73e8", "#5e97f6", "#8ab4f8", "#1a73e8"]} />;
}

export function FigmaIcon(props: IconProps) {
  return (
    <svg {...frame(props)}>
      <path d="M8 2h4v6.67H8a3.33 3.33 0 0 1 0-6.67z" fill="#f24e1e" />
      <path d="M12 2h4a3.33 3.33 0 0 1 0 6.67h-4z" fill="#ff7262" />
      <path d="M8 8.67h4v6.66H8a3.33 3.33 0 0 1 0-6.66z" fill="#a259ff" />
      <circle cx="15.5" cy="12" r="3.33" fill="#1abcfe" />
      <path d="M8 15.33h4v3.34A3.33 3.33 0 1 1 8 15.33z" fill="#0acf83" />
    </svg>
  );
}
