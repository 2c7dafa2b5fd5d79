'use strict';
// The service writes its messages in the member's language: the REST request's "accept-language" header
// ("pt-BR", "en", "es") and the realtime connection's "lang". Messages are written in Portuguese where they
// are raised; this table holds their English and Spanish. Scripted replies are sent as they were scripted.
const messages = {
  'Sua sessão expirou. Entre de novo.': ['Your session has expired. Sign in again.', 'Tu sesión expiró. Entra de nuevo.'],
  'Informe e-mail ou telefone e a senha.': ['Enter your e-mail or phone and your password.', 'Ingresa tu correo o teléfono y la contraseña.'],
  'E-mail, telefone ou senha incorretos.': ['Wrong e-mail, phone or password.', 'Correo, teléfono o contraseña incorrectos.'],
  'Esta conta está bloqueada.': ['This account is blocked.', 'Esta cuenta está bloqueada.'],
  'Até logo!': ['See you soon!', '¡Hasta pronto!'],
  'Plataforma desconhecida.': ['Unknown platform.', 'Plataforma desconocida.'],
  'Esta live já terminou': ['This live has already ended', 'Este directo ya terminó'],
  'Entre na live para conversar.': ['Join the live to chat.', 'Entra en el directo para conversar.'],
  'Escreva uma mensagem.': ['Write a message.', 'Escribe un mensaje.'],
  'Entre na live para fixar mensagens.': ['Join the live to pin messages.', 'Entra en el directo para fijar mensajes.'],
  'Mensagem não encontrada.': ['Message not found.', 'Mensaje no encontrado.'],
  'Erro interno.': ['Internal error.', 'Error interno.'],
  'SDP inválido.': ['Invalid SDP.', 'SDP no válido.'],
  'Não deu para publicar.': ['Could not publish.', 'No fue posible publicar.'],
  'Não deu para assistir.': ['Could not watch.', 'No fue posible ver.'],
  'Conexão não encontrada.': ['Connection not found.', 'Conexión no encontrada.'],
  'Arquivo não encontrado.': ['File not found.', 'Archivo no encontrado.'],
  'Informe seu nome completo.': ['Enter your full name.', 'Ingresa tu nombre completo.'],
  'Escolha um @ de 3 a 30 letras, números, ponto ou sublinhado.': ['Choose an @ of 3 to 30 letters, digits, dots or underscores.', 'Elige un @ de 3 a 30 letras, números, punto o guion bajo.'],
  'Informe um e-mail válido.': ['Enter a valid e-mail.', 'Ingresa un correo válido.'],
  'Informe o celular com DDD.': ['Enter your mobile number with area code.', 'Ingresa el celular con código de área.'],
  'Informe a data de nascimento.': ['Enter your birth date.', 'Ingresa tu fecha de nacimiento.'],
  'A senha precisa de pelo menos 8 caracteres, com letras e números.': ['The password needs at least 8 characters, with letters and digits.', 'La contraseña necesita al menos 8 caracteres, con letras y números.'],
  'É preciso aceitar os termos de uso.': ['You need to accept the terms of use.', 'Debes aceptar los términos de uso.'],
  'Este @ já está em uso.': ['This @ is already taken.', 'Este @ ya está en uso.'],
  'Este e-mail já tem uma conta.': ['This e-mail already has an account.', 'Este correo ya tiene una cuenta.'],
  'Conta criada!': ['Account created!', '¡Cuenta creada!'],
  'Informe o e-mail ou telefone da conta.': ["Enter the account's e-mail or phone.", 'Ingresa el correo o teléfono de la cuenta.'],
  'Não encontramos uma conta com esse e-mail ou telefone.': ['We found no account with that e-mail or phone.', 'No encontramos una cuenta con ese correo o teléfono.'],
  'Enviamos um código por e-mail e WhatsApp.': ['We sent a code by e-mail and WhatsApp.', 'Enviamos un código por correo y WhatsApp.'],
  'Código inválido.': ['Invalid code.', 'Código no válido.'],
  'Este código expirou. Peça outro.': ['This code has expired. Ask for another one.', 'Este código expiró. Pide otro.'],
  'Conta não encontrada.': ['Account not found.', 'Cuenta no encontrada.'],
  'Senha alterada! Entre com a nova senha.': ['Password changed! Sign in with the new password.', '¡Contraseña cambiada! Entra con la nueva contraseña.'],
  'Este link de confirmação não é válido.': ['This confirmation link is not valid.', 'Este enlace de confirmación no es válido.'],
  'Este link é de outra conta.': ['This link belongs to another account.', 'Este enlace es de otra cuenta.'],
  'Este link expirou. Peça um novo.': ['This link has expired. Ask for a new one.', 'Este enlace expiró. Pide uno nuevo.'],
  'E-mail confirmado!': ['E-mail confirmed!', '¡Correo confirmado!'],
  'Seu e-mail já está confirmado.': ['Your e-mail is already confirmed.', 'Tu correo ya está confirmado.'],
  'Esta live não existe mais.': ['This live no longer exists.', 'Este directo ya no existe.'],
  'Perfil não encontrado.': ['Profile not found.', 'Perfil no encontrado.'],
  'Quem?': ['Who?', '¿Quién?'],
  'Só quem faz a live responde aos pedidos.': ['Only the streamer answers requests.', 'Solo quien hace el directo responde las solicitudes.'],
  'Esse pedido não está mais de pé.': ['That request no longer stands.', 'Esa solicitud ya no está en pie.'],
  'Esta live não é sua.': ['This live is not yours.', 'Este directo no es tuyo.'],
  'Sua conta ainda não pode abrir lives.': ['Your account cannot open lives yet.', 'Tu cuenta todavía no puede abrir directos.'],
  'Não encontramos essa pessoa.': ['We could not find that person.', 'No encontramos a esa persona.'],
  'Você já manda nas suas lives.': ['You already run your own lives.', 'Ya mandas en tus directos.'],
  'Pronto.': ['Done.', 'Listo.'],
  'Envie a lista de palavras.': ['Send the list of words.', 'Envía la lista de palabras.'],
  'Você pode ter até 50 palavras.': ['You can have up to 50 words.', 'Puedes tener hasta 50 palabras.'],
  'Confirme seu e-mail para continuar.': ['Confirm your e-mail to continue.', 'Confirma tu correo para continuar.'],
  'CPF inválido. Confira os números.': ['Invalid CPF. Check the digits.', 'CPF no válido. Revisa los números.'],
  'Pronto!': ['Done!', '¡Listo!'],
  'Sua live não está nesta batalha.': ['Your live is not in this battle.', 'Tu directo no está en esta batalla.'],
  'Entre ao vivo para chamar outra live.': ['Go live to invite another live.', 'Sal en vivo para invitar a otro directo.'],
  'Essa live não está disponível agora.': ['That live is not available now.', 'Ese directo no está disponible ahora.'],
  'Convite enviado.': ['Invitation sent.', 'Invitación enviada.'],
  'Presente ou live não encontrados.': ['Gift or live not found.', 'Regalo o directo no encontrados.'],
  'Moedas insuficientes': ['Not enough coins', 'Monedas insuficientes'],
  'Streamer não encontrado.': ['Streamer not found.', 'Streamer no encontrado.'],
  'Escolha um motivo.': ['Choose a reason.', 'Elige un motivo.'],
  'Usuário não encontrado.': ['User not found.', 'Usuario no encontrado.'],
  'Metas inválidas.': ['Invalid goals.', 'Metas no válidas.'],
  'No máximo 4 metas.': ['At most 4 goals.', 'Como máximo 4 metas.'],
  'Sem acesso.': ['No access.', 'Sin acceso.'],
  'Não encontrado.': ['Not found.', 'No encontrado.'],
};

// Messages built around a value: a pattern with one "(.+)" and the English and Spanish with "$1".
const patterns = [
  [/^Enviamos um novo link para (.+)\.$/, 'We sent a new link to $1.', 'Enviamos un nuevo enlace a $1.'],
  [/^(.+) agora é moderador das suas lives\.$/, '$1 is now a moderator of your lives.', '$1 ahora es moderador de tus directos.'],
];

// "en" or "es" from a language tag ("en", "es-MX"); anything else is Portuguese.
function languageOf(tag) {
  const code = String(tag || '').trim().toLowerCase().split(/[-_,;]/)[0];
  return code === 'en' || code === 'es' ? code : 'pt';
}

function translate(msg, tag) {
  if (typeof msg !== 'string') return msg;
  const lang = languageOf(tag);
  if (lang === 'pt') return msg;
  const column = lang === 'en' ? 0 : 1;
  if (Object.prototype.hasOwnProperty.call(messages, msg)) return messages[msg][column];
  for (const p of patterns) {
    if (p[0].test(msg)) return msg.replace(p[0], p[1 + column]);
  }
  return msg;
}

// A reply body with its "$error" and "$success" messages (and a realtime answer's "msg") translated.
function translateBody(body, tag) {
  if (!body || typeof body !== 'object' || Array.isArray(body)) return body;
  let out = body;
  for (const key of ['$error', '$success']) {
    const part = body[key];
    if (part && typeof part === 'object' && typeof part.msg === 'string') {
      out = { ...out, [key]: { ...part, msg: translate(part.msg, tag) } };
    }
  }
  if (typeof body.msg === 'string') out = { ...out, msg: translate(body.msg, tag) };
  return out;
}

exports.register = (ctx) => {
  ctx.translate = translate;
  ctx.translateBody = translateBody;
  ctx.app.use((req, res, next) => {
    const json = res.json.bind(res);
    res.json = (body) => json(translateBody(body, req.get('accept-language')));
    next();
  });
};
