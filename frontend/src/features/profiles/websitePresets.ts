// Groups of websites the editor offers: block presets for a blocklist, allow presets for an allowlist.
import type { Mode } from "../../domain/types";

export interface WebsitePreset {
  id: string;
  name: string;
  description: string;
  domains: readonly string[];
}

export const BLOCK_PRESETS: readonly WebsitePreset[] = [
  {
    id: "social",
    name: "Social Media",
    description: "TikTok, Instagram, Snapchat & mehr",
    domains: [
      "tiktok.com",
      "instagram.com",
      "snapchat.com",
      "reddit.com",
      "x.com",
      "pinterest.com",
      "threads.com",
      "facebook.com",
      "tumblr.com",
    ],
  },
  {
    id: "chat",
    name: "Chat & Messenger",
    description: "WhatsApp, Discord, Telegram & mehr",
    domains: ["web.whatsapp.com", "whatsapp.com", "discord.com", "web.telegram.org", "telegram.org", "messenger.com"],
  },
  {
    id: "video",
    name: "Video & Streaming",
    description: "YouTube, Netflix, Twitch & mehr",
    domains: [
      "youtube.com",
      "youtu.be",
      "netflix.com",
      "twitch.tv",
      "primevideo.com",
      "disneyplus.com",
      "kick.com",
      "crunchyroll.com",
    ],
  },
  {
    id: "gaming",
    name: "Gaming",
    description: "Roblox, Minecraft, Steam & mehr",
    domains: [
      "roblox.com",
      "minecraft.net",
      "fortnite.com",
      "poki.com",
      "crazygames.com",
      "steampowered.com",
      "epicgames.com",
      "chess.com",
    ],
  },
  {
    id: "shopping",
    name: "Shopping & Marktplätze",
    description: "Shein, Temu, Digitec & mehr",
    domains: [
      "shein.com",
      "temu.com",
      "digitec.ch",
      "galaxus.ch",
      "zalando.ch",
      "ricardo.ch",
      "amazon.de",
      "aliexpress.com",
      "tutti.ch",
      "brack.ch",
      "manor.ch",
      "hm.com",
    ],
  },
  {
    id: "news",
    name: "News & Unterhaltung",
    description: "20 Minuten, Blick, Watson & mehr",
    domains: [
      "20min.ch",
      "blick.ch",
      "watson.ch",
      "nau.ch",
      "9gag.com",
      "buzzfeed.com",
      "bild.de",
      "nzz.ch",
      "tagesanzeiger.ch",
      "srf.ch",
    ],
  },
];

export const ALLOW_PRESETS: readonly WebsitePreset[] = [
  {
    id: "dictionary",
    name: "Sprachen & Wörterbücher",
    description: "Wörterbücher, Übersetzer & Nachschlagewerke",
    domains: ["deepl.com", "dictionary.cambridge.org", "duden.de", "larousse.fr", "leo.org", "pons.com"],
  },
  {
    id: "math",
    name: "Mathematik",
    description: "GeoGebra, Desmos & wissenschaftliche Rechner",
    domains: ["geogebra.org", "desmos.com"],
  },
  {
    id: "office",
    name: "Office & Schreiben",
    description: "Office 365, Google Docs, Notion & mehr",
    domains: [
      "office.com",
      "cloud.microsoft",
      "microsoftonline.com",
      "sharepoint.com",
      "docs.google.com",
      "notion.so",
      "canva.com",
    ],
  },
  {
    id: "cloud",
    name: "Cloud & Dateien",
    description: "Drive, OneDrive, Dropbox & mehr",
    domains: ["drive.google.com", "onedrive.live.com", "dropbox.com", "icloud.com", "box.com"],
  },
  {
    id: "research",
    name: "Recherche",
    description: "Wikipedia, Google Scholar, Britannica",
    domains: ["wikipedia.org", "scholar.google.com", "britannica.com"],
  },
  {
    id: "ai",
    name: "KI-Assistenten",
    description: "ChatGPT, Claude, Gemini & mehr",
    domains: ["chatgpt.com", "claude.ai", "gemini.google.com", "copilot.microsoft.com", "perplexity.ai"],
  },
  {
    id: "dev",
    name: "Programmieren",
    description: "GitHub, WebTigerPython, WebTigerJython & mehr",
    domains: ["github.com", "webtigerpython.ethz.ch", "webtigerjython.ethz.ch", "replit.com", "codesandbox.io"],
  },
  {
    id: "learning",
    name: "Interaktive Lernwerkzeuge",
    description: "Kahoot, Quizlet, Padlet, Miro & mehr",
    domains: [
      "etherpad.org",
      "forms.office.com",
      "forms.microsoft.com",
      "kahoot.com",
      "kahoot.it",
      "khanacademy.org",
      "mentimeter.com",
      "menti.com",
      "miro.com",
      "padlet.com",
      "quizlet.com",
      "slido.com",
      "sli.do",
      "whiteboard.fi",
    ],
  },
  {
    id: "communication",
    name: "Kommunikation",
    description: "Gmail, Outlook, Teams, Zoom & mehr",
    domains: [
      "mail.google.com",
      "outlook.office.com",
      "teams.microsoft.com",
      "slack.com",
      "zoom.us",
      "meet.google.com",
      "proton.me",
      "protonmail.com",
    ],
  },
];

export function presetsFor(mode: Mode): readonly WebsitePreset[] {
  return mode === "allowlist" ? ALLOW_PRESETS : BLOCK_PRESETS;
}
