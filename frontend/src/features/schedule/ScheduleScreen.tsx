// PLACEHOLDER: the schedule work replaces this with the week view.
import type { DetectedApp } from "../../domain/service";
import type { ScheduleOccurrence } from "../../domain/types";
import { Placeholder } from "../Placeholder";

export interface ScheduleScreenProps {
  occurrences: ScheduleOccurrence[];
  skippedKeys: Set<string>;
  loading: boolean;
  error: string | null;
  detectedApps: DetectedApp[];
  onRangeChange: (from: string, until: string) => void;
  onSkip: (key: string, skipped: boolean) => void;
}

export function ScheduleScreen(_props: ScheduleScreenProps) {
  return <Placeholder name="ScheduleScreen" title="Zeitplan" />;
}
