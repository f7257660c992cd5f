// How the header chip shows each overall state.
import { LoaderCircle, Shield, ShieldAlert, ShieldCheck, type LucideIcon } from "lucide-react";

export interface ChipLook {
  label: string;
  icon: LucideIcon;
  spin: boolean;
  /** Text and border colours of the pill, and the dot's colour. */
  pill: string;
  dot: string;
  pulse: boolean;
}

const LOOKS: Record<string, ChipLook> = {
  healthy: {
    label: "Geschützt",
    icon: ShieldCheck,
    spin: false,
    pill: "border-emerald-200 bg-emerald-50 text-emerald-700",
    dot: "bg-emerald-500",
    pulse: false,
  },
  degraded: {
    label: "Nicht geschützt",
    icon: ShieldAlert,
    spin: false,
    pill: "border-red-200 bg-red-50 text-red-700",
    dot: "bg-red-500",
    pulse: true,
  },
  attention: {
    label: "Einrichtung nötig",
    icon: ShieldAlert,
    spin: false,
    pill: "border-amber-200 bg-amber-50 text-amber-700",
    dot: "bg-amber-500",
    pulse: true,
  },
  healing: {
    label: "Wird repariert…",
    icon: LoaderCircle,
    spin: true,
    pill: "border-amber-200 bg-amber-50 text-amber-700",
    dot: "bg-amber-500",
    pulse: true,
  },
};

const UNKNOWN: ChipLook = {
  label: "Prüfe…",
  icon: Shield,
  spin: false,
  pill: "border-slate-200 bg-slate-50 text-slate-600",
  dot: "bg-slate-400",
  pulse: true,
};

export function chipLook(overall: string): ChipLook {
  return Object.hasOwn(LOOKS, overall) ? LOOKS[overall] : UNKNOWN;
}
