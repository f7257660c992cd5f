// The sign-in screen's state and what its buttons do; the steps only draw it.
import { useEffect, useRef, useState } from "react";
import { useShallow } from "zustand/react/shallow";
import { CONNECTION_FAILED } from "../../auth/signInRoads";
import type { OAuthProvider } from "../../backend/auth";
import { useAuthStore } from "../../stores/authStore";
import { CODE_LENGTH } from "./CodeInput";

export type SignInStep = "welcome" | "chooser" | "register" | "verify" | "password";

export const RESEND_SECONDS = 60;
export const OAUTH_OPENED = "Anmeldung im Browser geöffnet. Schliesse sie ab und kehre dann hierher zurück.";

export function useSignInFlow() {
  const auth = useAuthStore(
    useShallow((s) => ({
      lookupEmailLogin: s.lookupEmailLogin,
      sendEmailOtp: s.sendEmailOtp,
      verifyEmailOtp: s.verifyEmailOtp,
      signInDemo: s.signInDemo,
      signInWithProvider: s.signInWithProvider,
      sessionExpired: s.sessionExpired,
    })),
  );
  const [step, setStep] = useState<SignInStep>("welcome");
  const [busy, setBusy] = useState(false);
  const [provider, setProvider] = useState<OAuthProvider | null>(null);
  const [email, setEmail] = useState("");
  const [firstName, setFirstName] = useState("");
  const [lastName, setLastName] = useState("");
  const [code, setCode] = useState("");
  const [password, setPassword] = useState("");
  const [countdown, setCountdown] = useState(0);
  const [error, setError] = useState<string | null>(null);
  const [info, setInfo] = useState<string | null>(null);
  // Refs, so that a second click before the next drawing finds the screen busy.
  const working = useRef(false);
  const createAccount = useRef(false);

  const counting = countdown > 0;
  useEffect(() => {
    if (!counting) return;
    const timer = setInterval(() => setCountdown((seconds) => Math.max(0, seconds - 1)), 1_000);
    return () => clearInterval(timer);
  }, [counting]);

  const clearMessages = () => {
    setError(null);
    setInfo(null);
  };

  /** Runs one action with the busy mark; nothing while another runs. */
  const run = async (action: () => Promise<void>) => {
    if (working.current) return;
    working.current = true;
    setBusy(true);
    clearMessages();
    try {
      await action();
    } finally {
      working.current = false;
      setBusy(false);
    }
  };

  const requestCode = async (create: boolean) => {
    const result = await auth.sendEmailOtp({ firstName, lastName, email, shouldCreateUser: create });
    if (result.error !== undefined) {
      setError(result.error);
      return;
    }
    createAccount.current = create;
    setCode("");
    setCountdown(RESEND_SECONDS);
    setInfo(result.info ?? null);
    setStep("verify");
  };

  const submitAddress = () =>
    run(async () => {
      const login = await auth.lookupEmailLogin(email);
      if (login === null) {
        setError(CONNECTION_FAILED);
      } else if (login.exists && login.isDemo && login.hasPassword) {
        setPassword("");
        setStep("password");
      } else if (login.exists) {
        await requestCode(false);
      } else {
        setFirstName("");
        setLastName("");
        createAccount.current = true;
        setStep("register");
      }
    });

  const submitNames = () => run(() => requestCode(true));

  const verify = (typed: string = code) => {
    if (typed.length < CODE_LENGTH) return;
    return run(async () => {
      const result = await auth.verifyEmailOtp(email, typed);
      if (result.error !== undefined) {
        setError(result.error);
        setCode("");
      }
    });
  };

  const resend = () => {
    if (countdown > 0) return;
    return run(() => requestCode(createAccount.current));
  };

  const submitPassword = () => {
    if (password === "") return;
    return run(async () => {
      const result = await auth.signInDemo(email, password);
      if (result.error !== undefined) setError(result.error);
    });
  };

  const startProvider = async (chosen: OAuthProvider) => {
    if (working.current) return;
    working.current = true;
    setProvider(chosen);
    clearMessages();
    try {
      const result = await auth.signInWithProvider(chosen);
      if (result.error !== undefined) setError(result.error);
      else setInfo(OAUTH_OPENED);
    } finally {
      working.current = false;
      setProvider(null);
    }
  };

  const backToChooser = () => {
    clearMessages();
    setCode("");
    setPassword("");
    setStep("chooser");
  };

  return {
    step,
    busy,
    provider,
    email,
    firstName,
    lastName,
    code,
    password,
    countdown,
    error,
    info,
    sessionExpired: auth.sessionExpired,
    setEmail,
    setFirstName,
    setLastName,
    setCode,
    setPassword,
    start: () => setStep("chooser"),
    submitAddress,
    submitNames,
    verify,
    resend,
    submitPassword,
    startProvider,
    backToChooser,
  };
}

export type SignInFlow = ReturnType<typeof useSignInFlow>;
