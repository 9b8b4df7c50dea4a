-- The second factor enforced by the database, platform passwords only the sign-in function can form, PC
-- connection codes issued by administrators, and procedures that check what they record.

-- A user with a verified second factor reaches data only with a session raised to aal2.
create function private.aal_satisfied() returns boolean language sql stable security definer set search_path = '' as $$
  select coalesce(auth.jwt() ->> 'aal', '') = 'aal2'
    or not exists (select 1 from auth.mfa_factors f where f.user_id = auth.uid() and f.status::text = 'verified')
$$;
revoke all on function private.aal_satisfied() from public;
grant execute on function private.aal_satisfied() to authenticated;

create or replace function private.require_admin() returns void language plpgsql stable set search_path = '' as $$
begin
  if not private.is_admin() or not private.aal_satisfied() then
    raise exception 'administrators only' using errcode = '42501';
  end if;
end $$;

-- Signed in, and at aal2 when the account has a second factor.
create function private.require_user() returns void language plpgsql stable set search_path = '' as $$
begin
  if auth.uid() is null or not private.aal_satisfied() then
    raise exception 'signed-in users only' using errcode = '42501';
  end if;
end $$;
revoke all on function private.require_user() from public;
grant execute on function private.require_user() to authenticated;

-- Tables named by legal holds and retention: each prompt's outcome, and the answers kept for
-- answer_retention_days. The functions write them with the secret key; the page reads neither.
create table public.prompt_result (
  id uuid primary key default gen_random_uuid(),
  prompt_id uuid not null unique references public.prompt_log (id) on delete cascade,
  user_id uuid references public.profiles (id) on delete set null,
  domain_id text references public.domains (id),
  status text not null check (status in ('ok', 'stopped', 'error', 'filtered')),
  answer_sha256 text check (answer_sha256 ~ '^[0-9a-f]{64}$'),
  created_at timestamptz not null default now()
);
create index prompt_result_created on public.prompt_result (created_at);

-- A stored answer keeps its own retention and holds, so deleting its prompt does not delete it.
create table public.answer_store (
  id uuid primary key default gen_random_uuid(),
  prompt_id uuid unique references public.prompt_log (id) on delete set null,
  user_id uuid references public.profiles (id) on delete set null,
  domain_id text references public.domains (id),
  answer text not null,
  created_at timestamptz not null default now(),
  expires_at timestamptz not null
);
create index answer_store_expires on public.answer_store (expires_at);

alter table public.prompt_result enable row level security;
alter table public.answer_store enable row level security;
revoke all on public.prompt_result, public.answer_store from anon, authenticated;

-- One restrictive policy per table, so no permissive policy added later can forget the second factor.
do $$
declare
  v_table text;
begin
  for v_table in select c.relname from pg_class c join pg_namespace n on n.oid = c.relnamespace
                  where n.nspname = 'public' and c.relkind = 'r' loop
    execute format('create policy %I on public.%I as restrictive for all to authenticated '
                   'using ((select private.aal_satisfied())) with check ((select private.aal_satisfied()))',
                   v_table || '_second_factor', v_table);
  end loop;
end $$;

-- Stored files and realtime channels keep the same rule.
create policy objects_second_factor on storage.objects as restrictive for all to authenticated
  using ((select private.aal_satisfied())) with check ((select private.aal_satisfied()));
create policy messages_second_factor on realtime.messages as restrictive for all to authenticated
  using ((select private.aal_satisfied())) with check ((select private.aal_satisfied()));

-- The password the auth service keeps is derived from the typed one with the server key, which never leaves
-- the database: only a caller with the secret key (the sign-in function) can form it, so a password sent
-- straight to the auth service neither opens a session nor tells right from wrong, and every try goes through
-- the lock-out.
create function public.svc_platform_password(p_user_id uuid, p_password text) returns text language plpgsql
stable security definer set search_path = '' as $$
declare
  v_key text;
begin
  select value into v_key from private.config where key = 'server_key';
  if v_key is null or p_user_id is null or p_password is null then
    raise exception 'no server key' using errcode = '22023';
  end if;
  return 'cva1-' || rtrim(translate(encode(extensions.hmac(
    convert_to('CVA-PW-1' || chr(10) || p_user_id::text || chr(10) || p_password, 'UTF8'),
    convert_to(v_key, 'UTF8'), 'sha256'), 'base64'), '+/', '-_'), '=');
end $$;

-- A released PC stays released when it registers again: only an administrator lets it in again.
create or replace function public.svc_register_device(
  p_device_id text, p_public_key text, p_device_name text, p_app_version text, p_os_version text
) returns void language plpgsql security definer set search_path = '' as $$
begin
  insert into public.devices (device_id, public_key, device_name, app_version, os_version)
    values (p_device_id, p_public_key, p_device_name, p_app_version, p_os_version)
  on conflict (device_id) do update set device_name = excluded.device_name, app_version = excluded.app_version,
    os_version = excluded.os_version
    where public.devices.public_key = excluded.public_key;
end $$;

create function public.svc_device_released(p_device_id text) returns boolean language sql stable security definer
set search_path = '' as $$
  select exists (select 1 from public.devices d where d.device_id = p_device_id and d.released_at is not null)
$$;

-- A new PC connection secret for an administrator; every earlier one stops working. The secret is answered
-- once and only its creation is recorded.
create function public.issue_connection_secret() returns jsonb language plpgsql security definer
set search_path = '' as $$
declare
  v_id bigint;
  v_secret text := rtrim(translate(encode(extensions.gen_random_bytes(32), 'base64'), '+/', '-_'), '=');
  v_revoked integer;
begin
  perform private.require_admin();
  update private.connection_secrets set revoked_at = now() where revoked_at is null;
  get diagnostics v_revoked = row_count;
  insert into private.connection_secrets (secret) values (v_secret) returning id into v_id;
  insert into public.admin_audit (actor_id, action, target_table, target_id, detail)
    values (auth.uid(), 'connection_code.issue', 'connection_secrets', v_id::text,
            jsonb_build_object('revoked', v_revoked));
  return jsonb_build_object('secret', v_secret,
    'backendUrl', (select c.value from private.config c where c.key = 'public_backend_url'));
end $$;

create or replace function public.log_export(
  p_prompt_id uuid, p_export_type text, p_file_name text, p_sha256 text, p_device_id text
) returns uuid language plpgsql security definer set search_path = '' as $$
declare
  v_id uuid;
begin
  perform private.require_user();
  if p_export_type !~ '^[a-z0-9_]{1,40}$' or char_length(coalesce(p_file_name, '')) not between 1 and 255
     or p_sha256 !~ '^[0-9a-f]{64}$' or (p_device_id is not null and p_device_id !~ '^[0-9a-f]{32}$') then
    raise exception 'export record has the wrong form' using errcode = '22023';
  end if;
  if p_prompt_id is not null
     and not exists (select 1 from public.prompt_log l where l.id = p_prompt_id and l.user_id = auth.uid()) then
    raise exception 'no such prompt of this user' using errcode = '22023';
  end if;
  -- The PC the caller is signed in on was last signed in to by the caller, or the caller signed in there before
  -- (a PC whose device key all its accounts share).
  if p_device_id is not null
     and not exists (select 1 from public.devices d where d.device_id = p_device_id and d.last_user_id = auth.uid())
     and not private.signed_in_on_device(p_device_id) then
    raise exception 'no PC this user signed in on' using errcode = '22023';
  end if;
  insert into public.export_log (user_id, device_id, prompt_id, export_type, file_name, sha256)
    values (auth.uid(), p_device_id, p_prompt_id, p_export_type, p_file_name, p_sha256)
    returning id into v_id;
  return v_id;
end $$;

-- The page keeps one authenticator per account: "enrolled" needs a verified factor, "removed" needs none left.
create or replace function public.log_mfa_change(p_action text) returns void language plpgsql security definer
set search_path = '' as $$
declare
  v_verified boolean;
begin
  perform private.require_user();
  if p_action is null or p_action not in ('enrolled', 'removed') then
    raise exception 'action must be enrolled or removed' using errcode = '22023';
  end if;
  v_verified := exists (select 1 from auth.mfa_factors f where f.user_id = auth.uid() and f.status::text = 'verified');
  if v_verified <> (p_action = 'enrolled') then
    raise exception 'the account''s factors do not show this change' using errcode = '22023';
  end if;
  insert into public.admin_audit (actor_id, action, target_table, target_id)
    values (auth.uid(), 'mfa.' || p_action, 'profiles', auth.uid()::text);
end $$;

-- Today's tokens of the caller. The personal limit is the account's own (the lower of the profile's and a user
-- budget's), else the domain budget's per-user limit, else the domain default; domain and company budgets cap
-- what the whole domain and the whole company use in a day.
create or replace function public.my_usage_today() returns jsonb language plpgsql stable security definer
set search_path = '' as $$
begin
  perform private.require_user();
  return (
    with me as (
      select p.id, p.domain_id, p.daily_token_limit from public.profiles p where p.id = auth.uid()
    ), today as (
      select (now() at time zone 'Asia/Kolkata')::date as day
    ), usage as (
      select u.user_id, u.domain_id, u.input_tokens + u.output_tokens as tokens
        from public.usage_daily u, today where u.day = today.day
    ), used as (
      select coalesce((select sum(tokens) from usage, me where usage.user_id = me.id), 0)::bigint as mine,
             coalesce((select sum(tokens) from usage, me where usage.domain_id = me.domain_id), 0)::bigint as domain,
             coalesce((select sum(tokens) from usage), 0)::bigint as company
    ), lim as (
      select coalesce(
        least(me.daily_token_limit,
              (select b.daily_tokens from public.budgets b where b.scope = 'user' and b.scope_id = me.id::text)),
        (select b.user_daily_tokens from public.budgets b where b.scope = 'domain' and b.scope_id = me.domain_id),
        (select d.default_daily_tokens from public.domains d where d.id = me.domain_id),
        100000)::bigint as personal,
        (select b.daily_tokens from public.budgets b where b.scope = 'domain' and b.scope_id = me.domain_id) as domain,
        (select b.daily_tokens from public.budgets b where b.scope = 'client') as company
      from me
    )
    select jsonb_build_object(
      'day', today.day,
      'used_tokens', used.mine,
      'limit_tokens', lim.personal,
      'tokens_left', greatest(least(lim.personal - used.mine, lim.domain - used.domain, lim.company - used.company), 0))
    from today, used, lim);
end $$;

revoke all on function public.svc_platform_password(uuid, text) from public, anon, authenticated;
revoke all on function public.svc_register_device(text, text, text, text, text) from public, anon, authenticated;
revoke all on function public.svc_device_released(text) from public, anon, authenticated;
revoke all on function public.issue_connection_secret() from public, anon;
revoke all on function public.log_export(uuid, text, text, text, text) from public, anon;
revoke all on function public.log_mfa_change(text) from public, anon;
revoke all on function public.my_usage_today() from public, anon;
grant execute on function public.svc_platform_password(uuid, text), public.svc_device_released(text),
  public.svc_register_device(text, text, text, text, text) to service_role;
grant execute on function public.issue_connection_secret(), public.log_export(uuid, text, text, text, text),
  public.log_mfa_change(text), public.my_usage_today() to authenticated;
