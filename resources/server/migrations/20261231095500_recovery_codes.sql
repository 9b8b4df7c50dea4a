-- Recovery codes: an account whose authenticator is lost sets a new password with one of its codes. The codes
-- are random and shown once when made, so only their SHA-256 is kept, of the code in upper case without spaces
-- and hyphens.
create table private.recovery_codes (
  id bigint generated always as identity primary key,
  user_id uuid not null references public.profiles (id) on delete cascade,
  code_sha256 text not null check (code_sha256 ~ '^[0-9a-f]{64}$'),
  created_at timestamptz not null default now(),
  used_at timestamptz,
  unique (user_id, code_sha256)
);

-- Wrong codes tried for an account, so that guessing one is cut off after a few tries.
create table private.recovery_failures (
  id bigint generated always as identity primary key,
  user_id uuid not null references public.profiles (id) on delete cascade,
  failed_at timestamptz not null default now()
);
create index recovery_failures_user on private.recovery_failures (user_id, failed_at);

create function private.recovery_code_sha256(p_code text) returns text language sql immutable set search_path = '' as $$
  select encode(extensions.digest(upper(regexp_replace(p_code, '[[:space:]-]', '', 'g')), 'sha256'), 'hex')
$$;
revoke all on function private.recovery_code_sha256(text) from public;

-- Takes one unused code of the named account, unless the new password equals the account's Level-2 password
-- (then the code stays unused). Answers `status` "invalid", "limited" (five wrong codes in the last 15 minutes),
-- "reused" or "ok", with `userId` and `codesLeft` for "ok". A disabled account takes no code.
create function public.svc_take_recovery_code(p_username text, p_code text, p_new_password text) returns jsonb
language plpgsql security definer set search_path = '' as $$
declare
  v_user uuid;
  v_code bigint;
  v_level2 text;
begin
  select p.id into v_user from public.profiles p where p.username = lower(p_username) and p.disabled_at is null;
  if v_user is null then
    return jsonb_build_object('status', 'invalid');
  end if;
  perform 1 from public.profiles p where p.id = v_user for update;
  if (select count(*) from private.recovery_failures f
      where f.user_id = v_user and f.failed_at > now() - interval '15 minutes') >= 5 then
    return jsonb_build_object('status', 'limited');
  end if;
  select c.id into v_code from private.recovery_codes c
    where c.user_id = v_user and c.used_at is null and c.code_sha256 = private.recovery_code_sha256(p_code)
    for update;
  if v_code is null then
    insert into private.recovery_failures (user_id) values (v_user);
    return jsonb_build_object('status', 'invalid');
  end if;
  select l.password_hash into v_level2 from private.level2_passwords l where l.user_id = v_user;
  if v_level2 is not null and extensions.crypt(p_new_password, v_level2) = v_level2 then
    return jsonb_build_object('status', 'reused');
  end if;
  update private.recovery_codes set used_at = now() where id = v_code;
  insert into public.login_events (user_id, username, event) values (v_user, lower(p_username), 'recovery');
  return jsonb_build_object('status', 'ok', 'userId', v_user,
    'codesLeft', (select count(*) from private.recovery_codes c where c.user_id = v_user and c.used_at is null));
end $$;
revoke all on function public.svc_take_recovery_code(text, text, text) from public, anon, authenticated;
grant execute on function public.svc_take_recovery_code(text, text, text) to service_role;
