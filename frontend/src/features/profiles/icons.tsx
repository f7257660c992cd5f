// Glyphs for the catalog's icon names and the six profile icons.
import {
  AppWindow,
  BookOpen,
  Bot,
  Box,
  Briefcase,
  Calculator,
  Camera,
  Clapperboard,
  Code,
  FileText,
  Film,
  Gamepad2,
  Globe,
  Headphones,
  Image,
  Laptop,
  ListTodo,
  Mail,
  MessageSquare,
  Mic2,
  Music,
  Palette,
  PenTool,
  Presentation,
  Scissors,
  Send,
  Shield,
  Smartphone,
  Sparkles,
  Table,
  Terminal,
  Wrench,
  Zap,
  type LucideProps,
} from "lucide-react";
import type { ComponentType } from "react";
import { ChromeIcon, FigmaIcon } from "../../icons/BrandIcons";
import type { CatalogIconName } from "./catalog";

type Glyph = ComponentType<LucideProps>;

const CATALOG_GLYPHS: Record<CatalogIconName, Glyph> = {
  AppWindow,
  Bot,
  Box,
  BookOpen,
  Calculator,
  Camera,
  Chrome: ChromeIcon as Glyph,
  Clapperboard,
  Code,
  FileText,
  Figma: FigmaIcon as Glyph,
  Film,
  Gamepad2,
  Globe,
  Headphones,
  Image,
  ListTodo,
  Mail,
  MessageSquare,
  Mic2,
  Music,
  Palette,
  PenTool,
  Presentation,
  Scissors,
  Send,
  Shield,
  Smartphone,
  Table,
  Terminal,
  Wrench,
};

export function CatalogIcon({ name, ...props }: LucideProps & { name: CatalogIconName }) {
  const Glyph = CATALOG_GLYPHS[name] ?? AppWindow;
  return <Glyph aria-hidden="true" {...props} />;
}

export const PROFILE_ICON_NAMES = ["Shield", "Sparkles", "Laptop", "Briefcase", "Zap", "Globe"] as const;
export type ProfileIconName = (typeof PROFILE_ICON_NAMES)[number];

const PROFILE_GLYPHS: Record<ProfileIconName, Glyph> = { Shield, Sparkles, Laptop, Briefcase, Zap, Globe };

export function profileIconName(value: unknown): ProfileIconName {
  return (PROFILE_ICON_NAMES as readonly unknown[]).includes(value) ? (value as ProfileIconName) : "Shield";
}

export function ProfileIcon({ name, ...props }: LucideProps & { name: unknown }) {
  const Glyph = PROFILE_GLYPHS[profileIconName(name)];
  return <Glyph aria-hidden="true" {...props} />;
}
